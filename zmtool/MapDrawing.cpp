#include "zmtool/MapDrawing.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/OptionNumbers.h"
#include "common/OutputFile.h"
#include "geometry/Meridian.h"
#include "pic/BitmapLines.h"
#include "pic/PicFormat.h"
#include "pic/PicWriter.h"
#include "zmtool/Tool.h"

namespace {

constexpr double kDegree = 0.017453292519943295769;
constexpr double kMercatorLatLimit = kMercatorLatitudeLimit;
// Consecutive points closer than this (in device units) add nothing to the
// line; leaving them out keeps large coastlines quick to stroke.
constexpr double kMinStep = 0.2;
// Margin around the map, in device units.
constexpr double kMargin = 10;
// A slide's margin across, in pixels; down it is as wide as the monitor
// shows it.
constexpr double kSlideMargin = 4;
constexpr std::size_t kSegmentsPerStroke = 4096;
// A longitude further out than this is damage, not a place: it is left
// where it is (off the map) instead of being taken round to the region.
constexpr double kWrapLimit = 3 * 360;

struct NamedColor {
  const char* name;
  unsigned rgb;
};

// clang-format off
constexpr NamedColor kColors[] = {
    {"black", 0x000000}, {"white", 0xffffff}, {"red", 0xff0000}, {"green", 0x008000},
    {"blue", 0x0000ff}, {"yellow", 0xffff00}, {"cyan", 0x00ffff}, {"magenta", 0xff00ff},
    {"gray", 0x808080}, {"grey", 0x808080}, {"lightgray", 0xd3d3d3}, {"lightgrey", 0xd3d3d3},
    {"darkgray", 0xa9a9a9}, {"darkgrey", 0xa9a9a9}, {"orange", 0xffa500}, {"brown", 0xa52a2a},
    {"navy", 0x000080}, {"teal", 0x008080}, {"olive", 0x808000}, {"maroon", 0x800000},
    {"purple", 0x800080}, {"darkgreen", 0x006400}, {"darkblue", 0x00008b}, {"skyblue", 0x87ceeb},
    {"lightblue", 0xadd8e6}, {"steelblue", 0x4682b4}, {"beige", 0xf5f5dc}, {"ivory", 0xfffff0},
    {"tan", 0xd2b48c}, {"forestgreen", 0x228b22}, {"seagreen", 0x2e8b57}, {"aliceblue", 0xf0f8ff},
};
// clang-format on

Rgb FromHex(unsigned rgb) {
  return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
}

double MercatorOf(double lat_degrees) {
  const double s = std::sin(lat_degrees * kDegree);
  return 0.5 * std::log((1 + s) / (1 - s));
}

// Plane projections: x in radians of longitude, y the Mercator ordinate or
// the latitude in radians; the page maps them with one scale for both as
// the picture is seen (a slide's pixels are taller than wide, so there it
// takes fewer of them down).
struct PlaneMap {
  double scale = 1, scale_y = 1, x0 = 0, y0 = 0;    // page = (x - x0) * scale, (y0 - y) * scale_y
  double left = 0, top = 0, right = 0, bottom = 0;  // the region on the page
  double lon_min = -180, lon_max = 180;             // the region's longitudes
};

// Room kept around the map, in device units: the margin, and beside a
// labelled graticule the labels.
struct Margins {
  double left = kMargin, top = kMargin, right = kMargin, bottom = kMargin;
};

double PlaneY(Projection projection, double lat_degrees, double mercator) {
  return projection == Projection::kMercator ? mercator : lat_degrees * kDegree;
}

PlaneMap FitPlane(const PlotFrame& f, const Margins& margins) {
  const Region& r = f.region;
  const double lat_min =
      f.projection == Projection::kMercator ? std::max(r.lat_min, -89.9) : r.lat_min;
  const double lat_max =
      f.projection == Projection::kMercator ? std::min(r.lat_max, 89.9) : r.lat_max;
  const double x_min = r.lon_min * kDegree, x_max = r.lon_max * kDegree;
  const double y_min =
      f.projection == Projection::kMercator ? MercatorOf(lat_min) : lat_min * kDegree;
  const double y_max =
      f.projection == Projection::kMercator ? MercatorOf(lat_max) : lat_max * kDegree;
  PlaneMap m;
  const double room_w = f.width - margins.left - margins.right;
  const double room_h = f.height - margins.top - margins.bottom;
  m.scale = std::min(room_w / (x_max - x_min), room_h / (y_max - y_min) * f.pixel_aspect);
  m.scale_y = m.scale / f.pixel_aspect;
  const double used_w = (x_max - x_min) * m.scale, used_h = (y_max - y_min) * m.scale_y;
  m.left = (margins.left + f.width - margins.right - used_w) / 2;
  m.top = (margins.top + f.height - margins.bottom - used_h) / 2;
  m.right = m.left + used_w;
  m.bottom = m.top + used_h;
  m.x0 = x_min - m.left / m.scale;
  m.y0 = y_max + m.top / m.scale_y;
  m.lon_min = r.lon_min;
  m.lon_max = r.lon_max;
  return m;
}

// Where a longitude and a projected y lie on the page.
double PlaneX(double lon, const PlaneMap& m) {
  return (lon * kDegree - m.x0) * m.scale;
}
double PlaneRow(double y, const PlaneMap& m) {
  return (m.y0 - y) * m.scale_y;
}

double Outside(double lon, const PlaneMap& m) {
  return lon < m.lon_min ? m.lon_min - lon : lon > m.lon_max ? lon - m.lon_max : 0;
}

// The longitude a point is drawn at: of the places a whole number of turns
// apart, the one in the region or nearest it, the point's own on a tie. So
// 150/210 shows the Pacific from the stored -180..180, and a line that runs
// on out of the region keeps its direction to the frame.
double WrapLongitude(double lon, const PlaneMap& m) {
  if (!std::isfinite(lon) || std::fabs(lon) > kWrapLimit || Outside(lon, m) == 0) return lon;
  const double turns = std::round(((m.lon_min + m.lon_max) / 2 - lon) / 360);
  double best = lon;
  for (double k = turns - 1; k <= turns + 1; ++k) {
    const double there = lon + 360 * k;
    if (Outside(there, m) < Outside(best, m)) best = there;
  }
  return best;
}

// The globe: a unit vector is seen when it faces the viewer; the page shows
// its east and north components around the centre.
struct GlobeView {
  double c[3], e[3], n[3];
  double cx, cy, radius_x, radius_y;
};

GlobeView MakeGlobe(const PlotFrame& f, const Margins& margins) {
  const double la = f.center_lat * kDegree, lo = f.center_lon * kDegree;
  GlobeView g{};
  g.c[0] = std::cos(la) * std::cos(lo), g.c[1] = std::cos(la) * std::sin(lo), g.c[2] = std::sin(la);
  g.e[0] = -std::sin(lo), g.e[1] = std::cos(lo), g.e[2] = 0;
  g.n[0] = -std::sin(la) * std::cos(lo), g.n[1] = -std::sin(la) * std::sin(lo),
  g.n[2] = std::cos(la);
  g.cx = f.width / 2.0;
  g.cy = f.height / 2.0;
  g.radius_x =
      std::min(f.width / 2.0 - margins.left, (f.height / 2.0 - margins.top) * f.pixel_aspect);
  g.radius_y = g.radius_x / f.pixel_aspect;
  return g;
}

double Dot(const double a[3], const double b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// A slide's lines: lit straight into its bitmap, within the clip.
struct PixelTarget {
  Bitmap* image = nullptr;
  PixelRect clip;
};

// Builds the path of one sequence of polylines, with breaks where the
// pen lifts, where a line crosses the antimeridian and, on the globe,
// at the horizon. On a slide the segments are walked pixel by pixel
// instead: a line of one bit stroked by Cairo without anti-aliasing comes
// out two pixels thick where it runs along a pixel edge and in steps on a
// slant.
struct PathBuilder {
  cairo_t* cr;
  const PixelTarget* pixels = nullptr;
  bool open = false;
  double last_x = 0, last_y = 0;
  long last_px = 0, last_py = 0;
  std::size_t segments = 0;

  // The path is stroked in pieces at line breaks: one path of half a
  // million segments makes Cairo hold a polygon many times the data's size.
  void Break() {
    open = false;
    if (!pixels && segments >= kSegmentsPerStroke) {
      cairo_stroke(cr);
      segments = 0;
    }
  }
  // A point at (x, y) lies in pixel (floor x, floor y).
  void PixelTo(double x, double y) {
    const long px = static_cast<long>(std::floor(x)), py = static_cast<long>(std::floor(y));
    if (open) DrawPixelLine(*pixels->image, last_px, last_py, px, py, pixels->clip);
    open = true;
    last_px = px, last_py = py;
  }
  void To(double x, double y) {
    if (pixels) {
      PixelTo(x, y);
      return;
    }
    if (!open) {
      cairo_move_to(cr, x, y);
      open = true;
    } else if (std::fabs(x - last_x) < kMinStep && std::fabs(y - last_y) < kMinStep) {
      return;
    } else {
      cairo_line_to(cr, x, y);
      ++segments;
    }
    last_x = x, last_y = y;
  }
};

// The page and a margin wider than any line: segments are cut to it before
// Cairo sees them, whose fixed-point coordinates cannot hold a point at a
// longitude of 10^15 degrees.
struct ClipBox {
  double left, top, right, bottom;
};

ClipBox PageClipBox(const PlotFrame& f) {
  constexpr double kClipMargin = 1000;
  return {-kClipMargin, -kClipMargin, f.width + kClipMargin, f.height + kClipMargin};
}

// Cuts the segment a-b to the box (Liang-Barsky). False when none of it is
// inside; `cut_start` and `cut_end` tell which ends moved.
bool ClipSegment(const ClipBox& box, double a[2], double b[2], bool& cut_start, bool& cut_end) {
  const double dx = b[0] - a[0], dy = b[1] - a[1];
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a[0] - box.left, box.right - a[0], a[1] - box.top, box.bottom - a[1]};
  double t0 = 0, t1 = 1;
  for (int k = 0; k < 4; ++k) {
    if (p[k] == 0) {
      if (q[k] < 0) return false;
      continue;
    }
    const double t = q[k] / p[k];
    if (p[k] < 0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
  }
  if (t0 > t1) return false;
  cut_start = t0 > 0;
  cut_end = t1 < 1;
  const double start[2] = {a[0] + t0 * dx, a[1] + t0 * dy};
  b[0] = a[0] + t1 * dx, b[1] = a[1] + t1 * dy;
  a[0] = start[0], a[1] = start[1];
  return true;
}

bool InsideBox(const ClipBox& box, const double at[2]) {
  return at[0] >= box.left && at[0] <= box.right && at[1] >= box.top && at[1] <= box.bottom;
}

// A polyline's points on the page; each segment is cut to the clip box, so
// a far-out point ends a line at the box's edge instead of off in the
// distance.
void AddPlanePath(PathBuilder& path, const std::vector<PlotPoint>& points, Projection projection,
                  const PlaneMap& m, const ClipBox& box) {
  double last_lon = 0;
  bool have_last = false;
  double last[2] = {0, 0};
  for (const PlotPoint& p : points) {
    const double lon = WrapLongitude(p.lon, m);
    if (p.starts_polyline || geometry::FartherThanHalfTurn(last_lon, lon))
      path.Break(), have_last = false;
    last_lon = lon;
    const double y = PlaneY(projection, p.lat, p.mercator);
    if (!std::isfinite(y) || !std::isfinite(lon)) {
      path.Break();
      have_last = false;
      continue;
    }
    const double here[2] = {PlaneX(lon, m), PlaneRow(y, m)};
    if (!have_last) {
      if (InsideBox(box, here)) path.To(here[0], here[1]);
    } else {
      double a[2] = {last[0], last[1]}, b[2] = {here[0], here[1]};
      bool cut_start = false, cut_end = false;
      if (!ClipSegment(box, a, b, cut_start, cut_end)) {
        path.Break();
      } else {
        if (cut_start) path.Break();
        path.To(a[0], a[1]);
        path.To(b[0], b[1]);
        if (cut_end) path.Break();
      }
    }
    last[0] = here[0], last[1] = here[1];
    have_last = true;
  }
}

struct Vec3 {
  double v[3];
};

void GlobeTo(PathBuilder& path, const GlobeView& g, const Vec3& p) {
  path.To(g.cx + g.radius_x * Dot(p.v, g.e), g.cy - g.radius_y * Dot(p.v, g.n));
}

// Walks a polyline over the sphere: the part facing the viewer is drawn,
// and a segment that passes the horizon ends (or starts) on it.
void AddGlobePath(PathBuilder& path, const std::vector<PlotPoint>& points, const GlobeView& g) {
  bool have_last = false;
  Vec3 last{};
  double last_d = 0;
  for (const PlotPoint& p : points) {
    const Vec3 here{{p.x, p.y, p.z}};
    const double d = Dot(here.v, g.c);
    if (p.starts_polyline || !have_last) {
      path.Break();
      if (d >= 0) GlobeTo(path, g, here);
    } else if ((d >= 0) != (last_d >= 0)) {
      const double t = last_d / (last_d - d);
      Vec3 cross{};
      double length = 0;
      for (int k = 0; k < 3; ++k) {
        cross.v[k] = last.v[k] + t * (here.v[k] - last.v[k]);
        length += cross.v[k] * cross.v[k];
      }
      length = std::sqrt(length);
      if (length > 0) {
        for (double& c : cross.v) c /= length;
      }
      if (d >= 0) {
        path.Break();
        GlobeTo(path, g, cross);
        GlobeTo(path, g, here);
      } else {
        GlobeTo(path, g, cross);
        path.Break();
      }
    } else if (d >= 0) {
      GlobeTo(path, g, here);
    }
    last = here;
    last_d = d;
    have_last = true;
  }
}

// The spacing of graticule lines over `span` degrees drawn on `pixels`:
// the asked one, or the least whole multiple of it that leaves lines at
// least two pixels apart. (--grid 0.001 on a world map asked for 360,000
// lines; finer lines would only fill the map grey.)
double GraticuleStep(double grid, double span, double pixels) {
  const double most_lines = std::max(pixels / 2, 1.0);
  if (span / grid <= most_lines) return grid;
  return grid * std::ceil(span / grid / most_lines);
}

PlotPoint GridPoint(double lat, double lon, bool start) {
  PlotPoint p;
  p.starts_polyline = start;
  p.lat = static_cast<float>(lat);
  p.lon = static_cast<float>(lon);
  p.mercator = static_cast<float>(MercatorOf(std::clamp(lat, -89.9, 89.9)));
  p.x = static_cast<float>(std::cos(lat * kDegree) * std::cos(lon * kDegree));
  p.y = static_cast<float>(std::cos(lat * kDegree) * std::sin(lon * kDegree));
  p.z = static_cast<float>(std::sin(lat * kDegree));
  return p;
}

// The graticule's lines: meridians over the latitudes lat_min..lat_max, and
// parallels over the longitudes lon_min..lon_max.
struct Graticule {
  double lon_min = 0, lon_max = 0, lat_min = 0, lat_max = 0;
  double lon_step = 0, lat_step = 0;
  std::vector<double> meridians, parallels;
};

// The lines are counted, not stepped to: a spacing too fine to change the
// value it is added to would never reach the end.
Graticule MakeGraticule(double grid, const Region& r, Projection projection, double width_pixels,
                        double height_pixels) {
  Graticule g;
  const bool globe = projection == Projection::kGlobe;
  g.lon_min = globe ? -180 : r.lon_min, g.lon_max = globe ? 180 : r.lon_max;
  const double lat_limit = projection == Projection::kMercator ? kMercatorLatLimit : 90;
  g.lat_min = globe ? -90 : std::max(r.lat_min, -lat_limit);
  g.lat_max = globe ? 90 : std::min(r.lat_max, lat_limit);
  g.lon_step = GraticuleStep(grid, g.lon_max - g.lon_min, width_pixels);
  const double first_lon = std::ceil(g.lon_min / g.lon_step) * g.lon_step;
  for (double i = 0; first_lon + i * g.lon_step <= g.lon_max; ++i) {
    g.meridians.push_back(first_lon + i * g.lon_step);
  }
  g.lat_step = GraticuleStep(grid, g.lat_max - g.lat_min, height_pixels);
  const double first_lat = std::ceil(g.lat_min / g.lat_step) * g.lat_step;
  for (double i = 0; first_lat + i * g.lat_step <= g.lat_max; ++i) {
    g.parallels.push_back(first_lat + i * g.lat_step);
  }
  return g;
}

// Graticule lines as polylines of points, so they take the same road. Each
// line is drawn through points a degree apart.
std::vector<PlotPoint> GraticulePoints(const Graticule& g) {
  std::vector<PlotPoint> points;
  const double lat_points = std::ceil(g.lat_max - g.lat_min);
  const double lon_points = std::ceil(g.lon_max - g.lon_min);
  for (const double lon : g.meridians) {
    for (double k = 0; k <= lat_points; ++k) {
      points.push_back(GridPoint(std::min(g.lat_min + k, g.lat_max), lon, k == 0));
    }
  }
  for (const double lat : g.parallels) {
    for (double k = 0; k <= lon_points; ++k) {
      points.push_back(GridPoint(lat, std::min(g.lon_min + k, g.lon_max), k == 0));
    }
  }
  return points;
}

// The latitudes a plane map spans: Mercator stops short of the poles.
double PlaneLatMin(const PlotFrame& f) {
  return f.projection == Projection::kMercator ? std::max(f.region.lat_min, -89.9)
                                               : f.region.lat_min;
}
double PlaneLatMax(const PlotFrame& f) {
  return f.projection == Projection::kMercator ? std::min(f.region.lat_max, 89.9)
                                               : f.region.lat_max;
}

// The region's edge as one closed polyline of points a degree apart, made
// as the graticule's are, so the lines that end at the edge meet it.
std::vector<PlotPoint> FramePoints(const PlotFrame& f) {
  const Region& r = f.region;
  const double south = PlaneLatMin(f), north = PlaneLatMax(f);
  const double across = std::ceil(r.lon_max - r.lon_min), down = std::ceil(north - south);
  std::vector<PlotPoint> points;
  for (double k = 0; k <= across; ++k) {
    points.push_back(GridPoint(south, std::min(r.lon_min + k, r.lon_max), k == 0));
  }
  for (double k = 1; k <= down; ++k) {
    points.push_back(GridPoint(std::min(south + k, north), r.lon_max, false));
  }
  for (double k = 1; k <= across; ++k) {
    points.push_back(GridPoint(north, std::max(r.lon_max - k, r.lon_min), false));
  }
  for (double k = 1; k <= down; ++k) {
    points.push_back(GridPoint(std::max(north - k, south), r.lon_min, false));
  }
  return points;
}

// The pixels inside a slide's frame, the frame included.
PixelRect FramePixels(const PlotFrame& f, const PlaneMap& m) {
  const PlotPoint south_west = GridPoint(PlaneLatMin(f), f.region.lon_min, true);
  const PlotPoint north_east = GridPoint(PlaneLatMax(f), f.region.lon_max, true);
  auto column = [&](const PlotPoint& p) { return static_cast<long>(std::floor(PlaneX(p.lon, m))); };
  auto row = [&](const PlotPoint& p) {
    return static_cast<long>(std::floor(PlaneRow(PlaneY(f.projection, p.lat, p.mercator), m)));
  };
  return {column(south_west), row(north_east), column(north_east), row(south_west)};
}

// --- graticule labels -------------------------------------------------------

// Decimals enough for every multiple of the spacing, at most three.
int LabelDecimals(double step) {
  for (int decimals = 0; decimals < 3; ++decimals) {
    const double scaled = step * std::pow(10.0, decimals);
    if (std::fabs(scaled - std::round(scaled)) <= 1e-9 * scaled) return decimals;
  }
  return 3;
}

std::string Degrees(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Degrees as a map reads them: 170°E, 180°, 170°W, never 190°; 30°N, 0°.
std::string DegreeLabel(double degrees, int decimals, const char* positive, const char* negative) {
  const std::string number = Degrees(std::fabs(degrees), decimals);
  if (number == Degrees(0, decimals)) return number + "\u00b0";
  return number + "\u00b0" + (degrees > 0 ? positive : negative);
}

std::string LongitudeLabel(double lon, int decimals) {
  const double east = lon - 360 * std::round(lon / 360);  // -180..180
  if (Degrees(std::fabs(east), decimals) == Degrees(180, decimals)) {
    return Degrees(180, decimals) + "\u00b0";
  }
  return DegreeLabel(east, decimals, "E", "W");
}

std::string LatitudeLabel(double lat, int decimals) {
  return DegreeLabel(lat, decimals, "N", "S");
}

// The labels' type and the room they take, in device units.
struct LabelFont {
  double digit_height = 0;  // the figures stand this tall on their baseline
  double gap = 0;           // down, between the frame and a label and between labels
  double gap_x = 0;         // the same across, as the picture is seen
};

// DejaVu Sans as Cairo renders it: 11 units on a page. On a slide the em is
// 10 pixels across and 8 down on CGA, 9 and 10 on Hercules: figures the
// height of the screen's own characters, shown somewhat upright as those
// are, and wide enough to read on pixels more than twice as tall as wide.
LabelFont SetLabelFont(cairo_t* cr, const PlotFrame& f, bool slide) {
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  const bool cga_like = f.pixel_aspect > 2;
  cairo_matrix_t size;
  cairo_matrix_init_scale(&size, !slide ? 11 : cga_like ? 10 : 9, !slide ? 11 : cga_like ? 8 : 10);
  cairo_set_font_matrix(cr, &size);
  cairo_text_extents_t zero;
  cairo_text_extents(cr, "0", &zero);
  LabelFont font;
  font.digit_height = std::ceil(zero.height);
  font.gap = std::ceil(font.digit_height / 2);
  font.gap_x = std::ceil(font.gap * f.pixel_aspect);
  return font;
}

double TextWidth(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  return std::ceil(extents.x_advance);
}

// The widest label either way at `decimals`: latitudes to 89, longitudes to
// 179, and figures of one width.
double WidestLabel(cairo_t* cr, const char* whole, int decimals, const char* positive,
                   const char* negative) {
  std::string number = whole;
  if (decimals > 0) number.append(1, '.').append(static_cast<std::size_t>(decimals), '8');
  number.append("\u00b0");
  return std::max(TextWidth(cr, number + positive), TextWidth(cr, number + negative));
}

// Room for the labels: latitudes left of the frame, longitudes below it
// (half a figure lower than a latitude label at the bottom corner reaches),
// and half a label past the corners where the first and last sit.
Margins LabelMargins(cairo_t* cr, const LabelFont& font, double grid, const Margins& margin) {
  const int decimals = LabelDecimals(grid);
  const double latitude = WidestLabel(cr, "88", decimals, "N", "S");
  const double longitude = WidestLabel(cr, "188", decimals, "E", "W");
  Margins m = margin;
  m.left += latitude + font.gap_x;
  m.right += std::ceil(longitude / 2);
  m.top += std::ceil(font.digit_height / 2);
  m.bottom += std::ceil(font.digit_height / 2) + font.gap + font.digit_height;
  return m;
}

// Each label where its line meets the frame; one that would touch the one
// before it is left out.
void DrawLabels(cairo_t* cr, const LabelFont& font, const Graticule& g, const PlotFrame& f,
                const PlaneMap& m) {
  const int lon_decimals = LabelDecimals(g.lon_step), lat_decimals = LabelDecimals(g.lat_step);
  const double lon_baseline =
      std::round(m.bottom + std::ceil(font.digit_height / 2) + font.gap + font.digit_height);
  double free_from = -HUGE_VAL;
  for (const double lon : g.meridians) {
    const std::string text = LongitudeLabel(lon, lon_decimals);
    const double width = TextWidth(cr, text);
    const double left = std::round(PlaneX(lon, m) - width / 2);
    if (left < free_from) continue;
    cairo_move_to(cr, left, lon_baseline);
    cairo_show_text(cr, text.c_str());
    free_from = left + width + font.gap_x;
  }
  double free_below = HUGE_VAL;
  for (const double lat : g.parallels) {
    const PlotPoint p = GridPoint(lat, g.lon_min, true);
    const double y = PlaneRow(PlaneY(f.projection, p.lat, p.mercator), m);
    const double baseline = std::round(y + font.digit_height / 2);
    if (baseline > free_below) continue;
    const std::string text = LatitudeLabel(lat, lat_decimals);
    cairo_move_to(cr, std::round(m.left - font.gap_x - TextWidth(cr, text)), baseline);
    cairo_show_text(cr, text.c_str());
    free_below = baseline - font.digit_height - font.gap;
  }
}

// --- drawing ----------------------------------------------------------------

void StrokePoints(cairo_t* cr, const PixelTarget* pixels, const std::vector<PlotPoint>& points,
                  const PlotFrame& f, const PlaneMap& plane, const GlobeView& globe) {
  PathBuilder path{cr, pixels};
  if (!pixels) cairo_new_path(cr);
  if (f.projection == Projection::kGlobe) {
    AddGlobePath(path, points, globe);
  } else {
    AddPlanePath(path, points, f.projection, plane, PageClipBox(f));
  }
  if (!pixels) cairo_stroke(cr);
}

// The globe's outline on a slide, an ellipse of as many pixels across as
// down it shows round.
void WalkGlobeOutline(cairo_t* cr, const PixelTarget& pixels, const GlobeView& g) {
  PathBuilder path{cr, &pixels};
  constexpr int kSteps = 720;
  for (int k = 0; k <= kSteps; ++k) {
    const double t = 2 * M_PI * k / kSteps;
    path.To(g.cx + g.radius_x * std::cos(t), g.cy + g.radius_y * std::sin(t));
  }
}

Margins PlainMargins(const PlotFrame& f, bool slide) {
  if (!slide) return Margins{};
  const double down = std::max(1.0, std::round(kSlideMargin / f.pixel_aspect));
  return {kSlideMargin, down, kSlideMargin, down};
}

// Draws the map: with `slide`, its lines lit pixel by pixel in that bitmap
// and only the labels' text through `cr`, a surface of one bit; else all of
// it through `cr` in the styles' colours.
void Draw(cairo_t* cr, Bitmap* slide, const PlotFrame& f,
          const std::vector<std::vector<PlotPoint>>& maps, const std::vector<LineStyle>& styles,
          const Rgb& background, double grid) {
  PixelTarget whole_page{slide, {0, 0, f.width - 1L, f.height - 1L}};
  const PixelTarget* pixels = slide ? &whole_page : nullptr;
  if (!slide) {
    cairo_set_source_rgb(cr, background.r, background.g, background.b);
    cairo_paint(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  }
  const bool globe_view = f.projection == Projection::kGlobe;
  Margins margins = PlainMargins(f, slide != nullptr);
  bool labelled = grid > 0 && !globe_view;
  LabelFont font;
  if (labelled) {
    // On a page too small to give the labels room the map keeps it.
    font = SetLabelFont(cr, f, slide != nullptr);
    const Margins room = LabelMargins(cr, font, grid, margins);
    labelled = f.width - room.left - room.right >= f.width / 2.0 &&
               f.height - room.top - room.bottom >= f.height / 2.0;
    if (labelled) margins = room;
  }
  const PlaneMap plane = globe_view ? PlaneMap{} : FitPlane(f, margins);
  const GlobeView globe = MakeGlobe(f, margins);
  PixelTarget inside = whole_page;
  if (globe_view && slide) {
    WalkGlobeOutline(cr, whole_page, globe);
  } else if (globe_view) {
    cairo_arc(cr, globe.cx, globe.cy, globe.radius_x, 0, 2 * M_PI);
    cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
    cairo_set_line_width(cr, 1);
    cairo_stroke_preserve(cr);
    cairo_clip(cr);
  } else if (slide) {
    inside.clip = FramePixels(f, plane);
  } else {
    cairo_rectangle(cr, plane.left, plane.top, plane.right - plane.left, plane.bottom - plane.top);
    cairo_clip(cr);
  }
  const double across = globe_view ? 2 * globe.radius_x : plane.right - plane.left;
  const double down = globe_view ? 2 * globe.radius_y : plane.bottom - plane.top;
  const Graticule graticule =
      grid > 0 ? MakeGraticule(grid, f.region, f.projection, across, down) : Graticule{};
  if (grid > 0) {
    if (!slide) {
      cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
      cairo_set_line_width(cr, 0.5);
    }
    StrokePoints(cr, slide ? &inside : nullptr, GraticulePoints(graticule), f, plane, globe);
  }
  for (std::size_t i = 0; i < maps.size(); ++i) {
    if (!slide) {
      const LineStyle& style = styles[i];
      cairo_set_source_rgb(cr, style.color.r, style.color.g, style.color.b);
      cairo_set_line_width(cr, style.width);
    }
    StrokePoints(cr, slide ? &inside : nullptr, maps[i], f, plane, globe);
  }
  if (labelled) {
    // The frame lies on the clip's edge and the labels outside it.
    if (!slide) {
      cairo_reset_clip(cr);
      cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
      cairo_set_line_width(cr, 1);
    }
    StrokePoints(cr, pixels, FramePoints(f), f, plane, globe);
    DrawLabels(cr, font, graticule, f, plane);
  }
}

}  // namespace

bool ParseProjection(const std::string& name, Projection& projection) {
  if (name == "mercator") {
    projection = Projection::kMercator;
  } else if (name == "globe") {
    projection = Projection::kGlobe;
  } else if (name == "plain") {
    projection = Projection::kPlain;
  } else {
    return false;
  }
  return true;
}

bool ParseColor(const std::string& text, Rgb& color) {
  if (text.size() == 7 && text[0] == '#') {
    unsigned value = 0;
    for (std::size_t i = 1; i < 7; ++i) {
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
      if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
      value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    color = FromHex(value);
    return true;
  }
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const NamedColor& named : kColors) {
    if (lower == named.name) {
      color = FromHex(named.rgb);
      return true;
    }
  }
  return false;
}

bool ParseStyle(const std::string& text, LineStyle& style) {
  const std::size_t colon = text.find(':');
  if (!ParseColor(text.substr(0, colon), style.color)) return false;
  style.width = 1;
  if (colon == std::string::npos) return true;
  return ParseOptionReal(text.substr(colon + 1), style.width) && style.width > 0 &&
         style.width <= 100;
}

LineStyle DefaultStyle(std::size_t file_index) {
  static const unsigned kCycle[] = {0x1a1a1a, 0xc0392b, 0x1f5fa8, 0x2e8b57, 0x8e44ad, 0xd35400};
  return {FromHex(kCycle[file_index % (sizeof kCycle / sizeof kCycle[0])]), 1};
}

PlotPoint ToPlotPoint(const MapPoint& point) {
  PlotPoint p;
  p.starts_polyline = point.starts_polyline;
  p.lon = ExtendedToFloat(point.longitude);
  p.lat = ExtendedToFloat(point.latitude);
  if (point.has_derived) {
    p.mercator = ExtendedToFloat(point.mercator);
    p.x = ExtendedToFloat(point.x);
    p.y = ExtendedToFloat(point.y);
    p.z = ExtendedToFloat(point.z);
  } else {
    // ZM0 stores neither; near the poles the ordinate grows without bound,
    // and the plane projections break the line where it is not finite.
    const double lat = ExtendedToDouble(point.latitude) * kDegree;
    const double lon = ExtendedToDouble(point.longitude) * kDegree;
    p.mercator = Magnitude(point.latitude) < ExtendedFromInt64(90)
                     ? static_cast<float>(MercatorOf(ExtendedToDouble(point.latitude)))
                     : NAN;
    p.x = static_cast<float>(std::cos(lat) * std::cos(lon));
    p.y = static_cast<float>(std::cos(lat) * std::sin(lon));
    p.z = static_cast<float>(std::sin(lat));
  }
  return p;
}

Region DataRegion(const std::vector<std::vector<PlotPoint>>& maps) {
  Region r{1e30, -1e30, 1e30, -1e30};
  for (const auto& points : maps) {
    for (const PlotPoint& p : points) {
      if (!std::isfinite(p.lon) || !std::isfinite(p.lat)) continue;
      r.lon_min = std::min<double>(r.lon_min, p.lon);
      r.lon_max = std::max<double>(r.lon_max, p.lon);
      r.lat_min = std::min<double>(r.lat_min, p.lat);
      r.lat_max = std::max<double>(r.lat_max, p.lat);
    }
  }
  if (r.lon_min > r.lon_max) return Region{-180, 180, -90, 90};
  return r;
}

Region DefaultRegion(const Region& data, Projection projection) {
  Region r = data;
  // A damaged or far-out point must not stretch the map beyond what a
  // projection shows; it is clipped when drawn.
  r.lon_min = std::clamp(r.lon_min, -kLongitudeLimit, kLongitudeLimit);
  r.lon_max = std::clamp(r.lon_max, -kLongitudeLimit, kLongitudeLimit);
  r.lat_min = std::clamp(r.lat_min, -90.0, 90.0);
  r.lat_max = std::clamp(r.lat_max, -90.0, 90.0);
  if (projection == Projection::kMercator) {
    r.lat_min = std::clamp(r.lat_min, -kMercatorLatLimit, kMercatorLatLimit);
    r.lat_max = std::clamp(r.lat_max, -kMercatorLatLimit, kMercatorLatLimit);
  }
  // A single point, or points on one line, still get an area around them.
  if (r.lon_max - r.lon_min < 1e-6) r.lon_min -= 0.5, r.lon_max += 0.5;
  if (r.lat_max - r.lat_min < 1e-6) r.lat_min -= 0.5, r.lat_max += 0.5;
  return r;
}

double EastEdge(double west, double east) {
  if (east > west) return east;
  return east + 360 * (std::floor((west - east) / 360) + 1);
}

namespace {

// Cairo hands the finished bytes over piece by piece; a failed write is kept
// by the output and stops Cairo at its next piece.
cairo_status_t WriteCairoBytes(void* closure, const unsigned char* data, unsigned int length) {
  OutputFile& out = *static_cast<OutputFile*>(closure);
  WriteOutput(out, data, length);
  return out.write_error == 0 ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

cairo_status_t DrawInto(OutputFile& out, const std::string& format, const PlotFrame& frame,
                        const std::vector<std::vector<PlotPoint>>& maps,
                        const std::vector<LineStyle>& styles, const Rgb& background, double grid) {
  cairo_surface_t* surface = nullptr;
  if (format == "png") {
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, frame.width, frame.height);
  } else if (format == "svg") {
    surface = cairo_svg_surface_create_for_stream(WriteCairoBytes, &out, frame.width, frame.height);
  } else {
    surface = cairo_pdf_surface_create_for_stream(WriteCairoBytes, &out, frame.width, frame.height);
  }
  cairo_t* cr = cairo_create(surface);
  Draw(cr, nullptr, frame, maps, styles, background, grid);
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  if (status == CAIRO_STATUS_SUCCESS && format == "png") {
    status = cairo_surface_write_to_png_stream(surface, WriteCairoBytes, &out);
  }
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  return status;
}

// Takes the lit pixels of a Cairo surface of one bit into the bitmap.
// Cairo packs such a surface in 32-bit words whose first pixel is the
// lowest bit on a little-endian machine and the highest on a big-endian one.
void TakeLitPixels(cairo_surface_t* surface, Bitmap& image) {
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (std::size_t y = 0; y < image.height; ++y) {
    const unsigned char* row = data + y * static_cast<std::size_t>(stride);
    for (std::size_t x = 0; x < image.width; ++x) {
      std::uint32_t word;
      std::memcpy(&word, row + x / 32 * 4, sizeof word);
      const unsigned bit = std::endian::native == std::endian::little ? x % 32 : 31 - x % 32;
      if ((word >> bit) & 1) LightPixel(image, static_cast<long>(x), static_cast<long>(y));
    }
  }
}

// The map at the slide's own pixels: lines walked into the bitmap, the
// labels' text drawn by Cairo on a surface of one bit without
// anti-aliasing and taken over.
cairo_status_t DrawSlide(const PlotFrame& frame, const std::vector<std::vector<PlotPoint>>& maps,
                         double grid, Bitmap& image) {
  image =
      BlankBitmap(static_cast<std::size_t>(frame.width), static_cast<std::size_t>(frame.height));
  cairo_surface_t* text = cairo_image_surface_create(CAIRO_FORMAT_A1, frame.width, frame.height);
  cairo_t* cr = cairo_create(text);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  Draw(cr, &image, frame, maps, {}, Rgb{}, grid);
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(text);
  if (status == CAIRO_STATUS_SUCCESS) TakeLitPixels(text, image);
  cairo_surface_destroy(text);
  return status;
}

}  // namespace

bool DrawMapSlide(const std::string& output, const AdapterGeometry& adapter, bool draw_only,
                  const PlotFrame& frame, const std::vector<std::vector<PlotPoint>>& maps,
                  double grid, std::string& error) {
  PlotFrame screen = frame;
  screen.width = adapter.width;
  screen.height = adapter.height;
  screen.pixel_aspect = PixelAspect(adapter);
  Bitmap image;
  if (const cairo_status_t status = DrawSlide(screen, maps, grid, image);
      status != CAIRO_STATUS_SUCCESS) {
    error = std::string("cannot draw: ") + cairo_status_to_string(status);
    return false;
  }
  // The whole screen from its corner: it fits, and its block fits the
  // show's screen buffer, on either adapter.
  PictureSettings picture;
  picture.draw_only = draw_only;
  std::vector<std::uint8_t> pic;
  AppendPicture(pic, adapter, kHighestPicVersion, picture, image);
  OutputFile out;
  if (!OpenOutput(out, output, "zmtool", error)) {
    error = "cannot create: " + error;
    return false;
  }
  WriteOutput(out, pic.data(), pic.size());
  if (!CommitOutput(out, error)) {
    error = "cannot write: " + error;
    return false;
  }
  return true;
}

bool DrawMaps(const std::string& output, const std::string& format, const PlotFrame& frame,
              const std::vector<std::vector<PlotPoint>>& maps, const std::vector<LineStyle>& styles,
              const Rgb& background, double grid, std::string& error) {
  OutputFile out;
  if (!OpenOutput(out, output, "zmtool", error)) {
    error = "cannot create: " + error;
    return false;
  }
  const cairo_status_t status = DrawInto(out, format, frame, maps, styles, background, grid);
  if (status != CAIRO_STATUS_SUCCESS && out.write_error == 0) {
    AbandonOutput(out);
    error = std::string("cannot draw: ") + cairo_status_to_string(status);
    return false;
  }
  if (!CommitOutput(out, error)) {
    error = "cannot write: " + error;
    return false;
  }
  return true;
}
