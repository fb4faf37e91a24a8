#pragma once

#include <string>
#include <vector>

#include "mapdata/RecordDecoding.h"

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

PlotPoint ToPlotPoint(const MapPoint& point);

// The longitudes a map may show: a turn either way of the usual -180..180,
// which holds the files whose longitudes run on past the antimeridian.
constexpr double kLongitudeLimit = 360;

struct Region {
  double lon_min = -180, lon_max = 180, lat_min = -85, lat_max = 85;
};

// The range of all points' longitudes and latitudes (the world when empty).
Region DataRegion(const std::vector<std::vector<PlotPoint>>& maps);
// The data's region, held within the longitude limit and -90..90 (-85..85
// for Mercator, where the poles lie at infinity).
Region DefaultRegion(const Region& data, Projection projection);

struct PlotFrame {
  Projection projection = Projection::kMercator;
  int width = 1200, height = 800;
  Region region;                          // Mercator and plain
  double center_lat = 0, center_lon = 0;  // globe
};

// Draws every map with its style over the background and an optional
// graticule, into `output` ("-": standard output) as `format` (png, svg or
// pdf), written as common/OutputFile.h says.
bool DrawMaps(const std::string& output, const std::string& format, const PlotFrame& frame,
              const std::vector<std::vector<PlotPoint>>& maps, const std::vector<LineStyle>& styles,
              const Rgb& background, double grid, std::string& error);
