#pragma once

#include <string>
#include <vector>

#include "mapdata/RecordDecoding.h"
#include "pic/AdapterGeometry.h"

// Projections and drawing of map polylines with Cairo.

enum class Projection { kMercator, kGlobe, kPlain };

bool ParseProjection(const std::string& name, Projection& projection);

struct Rgb {
  double r = 0, g = 0, b = 0;
};

// A colour name (black, white, red, navy, ...; case ignored) or #rrggbb.
bool ParseColor(const std::string& text, Rgb& color);

struct LineStyle {
  Rgb color;
  double width = 1;
};

// COLOR or COLOR:WIDTH.
bool ParseStyle(const std::string& text, LineStyle& style);
LineStyle DefaultStyle(std::size_t file_index);

// A point ready for every projection: the stored Mercator ordinate and unit
// vector where the form has them, computed for ZM0.
struct PlotPoint {
  bool starts_polyline = false;
  float lon = 0, lat = 0;
  float mercator = 0;
  float x = 0, y = 0, z = 0;
};

PlotPoint ToPlotPoint(const mapdata::MapPoint& point);

// The longitudes a map may show: a turn either way of the usual -180..180,
// which holds the files whose longitudes run on past the antimeridian.
constexpr double kLongitudeLimit = 360;

// Mercator maps stop at this latitude north and south, where the map
// tables' Mercator ordinates end; the poles lie at infinity.
constexpr double kMercatorLatitudeLimit = 85;

// lon_max - lon_min is the region's width: 150..210 runs across the 180th
// meridian, and points are drawn at the longitude a whole number of turns
// away that lies in it or nearest it.
struct Region {
  double lon_min = -180, lon_max = 180, lat_min = -85, lat_max = 85;
};

// The east edge of a region as drawn: one at or west of the west edge runs
// on across the 180th meridian, so 150/-150 is drawn as 150/210.
double EastEdge(double west, double east);

// The range of all points' longitudes and latitudes (the world when empty).
Region DataRegion(const std::vector<std::vector<PlotPoint>>& maps);
// The data's region, held within the longitude limit and -90..90 (-85..85
// for Mercator, where the poles lie at infinity).
Region DefaultRegion(const Region& data, Projection projection);

struct PlotFrame {
  Projection projection = Projection::kMercator;
  int width = 1200, height = 800;
  double pixel_aspect = 1;                // how many times as tall as wide a pixel is seen
  Region region;                          // Mercator and plain
  double center_lat = 0, center_lon = 0;  // globe
};

// Draws every map with its style over the background and an optional
// graticule, into `output` ("-": standard output) as `format` (png, svg or
// pdf), written as common/OutputFile.h says.
bool DrawMaps(const std::string& output, const std::string& format, const PlotFrame& frame,
              const std::vector<std::vector<PlotPoint>>& maps, const std::vector<LineStyle>& styles,
              const Rgb& background, double grid, std::string& error);

// Draws the maps as one full-screen picture of the adapter, in a PIC file
// of that picture (draw-only when asked): at the screen's pixels, whatever
// `frame` says of the size, and seen on its 4:3 monitor, every line one
// pixel wide and every pixel lit or not.
bool DrawMapSlide(const std::string& output, const pic::AdapterGeometry& adapter, bool draw_only,
                  const PlotFrame& frame, const std::vector<std::vector<PlotPoint>>& maps,
                  double grid, std::string& error);
