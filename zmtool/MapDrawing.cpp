#include "zmtool/MapDrawing.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/OptionNumbers.h"
#include "common/OutputFile.h"
#include "zmtool/Tool.h"

namespace {

constexpr double kDegree = 0.017453292519943295769;
// Mercator latitudes stop short of the poles, which lie at infinity.
constexpr double kMercatorLatLimit = 85;
// Consecutive points closer than this (in device units) add nothing to the
// line; leaving them out keeps large coastlines quick to stroke.
constexpr double kMinStep = 0.2;
// Margin around the map, in device units.
constexpr double kMargin = 10;
constexpr std::size_t kSegmentsPerStroke = 4096;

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
// the latitude in radians; the page maps them with one scale for both.
struct PlaneMap {
  double scale = 1, x0 = 0, y0 = 0;                 // page = (x - x0) * scale, (y0 - y) * scale
  double left = 0, top = 0, right = 0, bottom = 0;  // the region on the page
};

double PlaneY(Projection projection, double lat_degrees, double mercator) {
  return projection == Projection::kMercator ? mercator : lat_degrees * kDegree;
}

PlaneMap FitPlane(const PlotFrame& f) {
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
  m.scale = std::min((f.width - 2 * kMargin) / (x_max - x_min),
                     (f.height - 2 * kMargin) / (y_max - y_min));
  const double used_w = (x_max - x_min) * m.scale, used_h = (y_max - y_min) * m.scale;
  m.left = (f.width - used_w) / 2;
  m.top = (f.height - used_h) / 2;
  m.right = m.left + used_w;
  m.bottom = m.top + used_h;
  m.x0 = x_min - m.left / m.scale;
  m.y0 = y_max + m.top / m.scale;
  return m;
}

// The globe: a unit vector is seen when it faces the viewer; the page shows
// its east and north components around the centre.
struct GlobeView {
  double c[3], e[3], n[3];
  double cx, cy, radius;
};

GlobeView MakeGlobe(const PlotFrame& f) {
  const double la = f.center_lat * kDegree, lo = f.center_lon * kDegree;
  GlobeView g{};
  g.c[0] = std::cos(la) * std::cos(lo), g.c[1] = std::cos(la) * std::sin(lo), g.c[2] = std::sin(la);
  g.e[0] = -std::sin(lo), g.e[1] = std::cos(lo), g.e[2] = 0;
  g.n[0] = -std::sin(la) * std::cos(lo), g.n[1] = -std::sin(la) * std::sin(lo),
  g.n[2] = std::cos(la);
  g.cx = f.width / 2.0;
  g.cy = f.height / 2.0;
  g.radius = std::min(f.width, f.height) / 2.0 - kMargin;
  return g;
}

double Dot(const double a[3], const double b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Builds the path of one sequence of polylines, with breaks where the
// pen lifts, where a line crosses the antimeridian and, on the globe,
// at the horizon.
struct PathBuilder {
  cairo_t* cr;
  bool open = false;
  double last_x = 0, last_y = 0;
  std::size_t segments = 0;

  // The path is stroked in pieces at line breaks: one path of half a
  // million segments makes Cairo hold a polygon many times the data's size.
  void Break() {
    open = false;
    if (segments >= kSegmentsPerStroke) {
      cairo_stroke(cr);
      segments = 0;
    }
  }
  void To(double x, double y) {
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
    if (p.starts_polyline || std::fabs(p.lon - last_lon) > 180) path.Break(), have_last = false;
    last_lon = p.lon;
    const double y = PlaneY(projection, p.lat, p.mercator);
    if (!std::isfinite(y) || !std::isfinite(p.lon)) {
      path.Break();
      have_last = false;
      continue;
    }
    const double here[2] = {(p.lon * kDegree - m.x0) * m.scale, (m.y0 - y) * m.scale};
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
  path.To(g.cx + g.radius * Dot(p.v, g.e), g.cy - g.radius * Dot(p.v, g.n));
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

// Graticule lines as polylines of points, so they take the same road. The
// lines are counted, not stepped to: a spacing too fine to change the
// value it is added to would never reach the end.
std::vector<PlotPoint> GraticulePoints(double grid, const Region& r, Projection projection,
                                       double width_pixels, double height_pixels) {
  std::vector<PlotPoint> points;
  auto add = [&](double lat, double lon, bool start) {
    PlotPoint p;
    p.starts_polyline = start;
    p.lat = static_cast<float>(lat);
    p.lon = static_cast<float>(lon);
    p.mercator = static_cast<float>(MercatorOf(std::clamp(lat, -89.9, 89.9)));
    p.x = static_cast<float>(std::cos(lat * kDegree) * std::cos(lon * kDegree));
    p.y = static_cast<float>(std::cos(lat * kDegree) * std::sin(lon * kDegree));
    p.z = static_cast<float>(std::sin(lat * kDegree));
    points.push_back(p);
  };
  const bool globe = projection == Projection::kGlobe;
  const double lon_min = globe ? -180 : r.lon_min, lon_max = globe ? 180 : r.lon_max;
  const double lat_limit = projection == Projection::kMercator ? kMercatorLatLimit : 90;
  const double lat_min = globe ? -90 : std::max(r.lat_min, -lat_limit);
  const double lat_max = globe ? 90 : std::min(r.lat_max, lat_limit);
  // Each line is drawn through points a degree apart.
  const double lat_points = std::ceil(lat_max - lat_min), lon_points = std::ceil(lon_max - lon_min);
  const double lon_step = GraticuleStep(grid, lon_max - lon_min, width_pixels);
  const double first_lon = std::ceil(lon_min / lon_step) * lon_step;
  for (double i = 0; first_lon + i * lon_step <= lon_max; ++i) {
    const double lon = first_lon + i * lon_step;
    for (double k = 0; k <= lat_points; ++k) add(std::min(lat_min + k, lat_max), lon, k == 0);
  }
  const double lat_step = GraticuleStep(grid, lat_max - lat_min, height_pixels);
  const double first_lat = std::ceil(lat_min / lat_step) * lat_step;
  for (double i = 0; first_lat + i * lat_step <= lat_max; ++i) {
    const double lat = first_lat + i * lat_step;
    for (double k = 0; k <= lon_points; ++k) add(lat, std::min(lon_min + k, lon_max), k == 0);
  }
  return points;
}

void StrokePoints(cairo_t* cr, const std::vector<PlotPoint>& points, const PlotFrame& f,
                  const PlaneMap& plane, const GlobeView& globe) {
  PathBuilder path{cr};
  cairo_new_path(cr);
  if (f.projection == Projection::kGlobe) {
    AddGlobePath(path, points, globe);
  } else {
    AddPlanePath(path, points, f.projection, plane, PageClipBox(f));
  }
  cairo_stroke(cr);
}

void Draw(cairo_t* cr, const PlotFrame& f, const std::vector<std::vector<PlotPoint>>& maps,
          const std::vector<LineStyle>& styles, const Rgb& background, double grid) {
  cairo_set_source_rgb(cr, background.r, background.g, background.b);
  cairo_paint(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  const PlaneMap plane = f.projection == Projection::kGlobe ? PlaneMap{} : FitPlane(f);
  const GlobeView globe = MakeGlobe(f);
  if (f.projection == Projection::kGlobe) {
    cairo_arc(cr, globe.cx, globe.cy, globe.radius, 0, 2 * M_PI);
    cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
    cairo_set_line_width(cr, 1);
    cairo_stroke_preserve(cr);
    cairo_clip(cr);
  } else {
    cairo_rectangle(cr, plane.left, plane.top, plane.right - plane.left, plane.bottom - plane.top);
    cairo_clip(cr);
  }
  if (grid > 0) {
    cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
    cairo_set_line_width(cr, 0.5);
    const double across =
        f.projection == Projection::kGlobe ? 2 * globe.radius : plane.right - plane.left;
    const double down =
        f.projection == Projection::kGlobe ? 2 * globe.radius : plane.bottom - plane.top;
    StrokePoints(cr, GraticulePoints(grid, f.region, f.projection, across, down), f, plane, globe);
  }
  for (std::size_t i = 0; i < maps.size(); ++i) {
    const LineStyle& style = styles[i];
    cairo_set_source_rgb(cr, style.color.r, style.color.g, style.color.b);
    cairo_set_line_width(cr, style.width);
    StrokePoints(cr, maps[i], f, plane, globe);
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
  Draw(cr, frame, maps, styles, background, grid);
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

}  // namespace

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
