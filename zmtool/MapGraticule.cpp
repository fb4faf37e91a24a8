#include "zmtool/MapGraticule.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

using pic::PixelRect;

namespace map_drawing {

namespace {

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

}  // namespace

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

}  // namespace map_drawing
