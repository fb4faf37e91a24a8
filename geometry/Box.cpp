#include "geometry/Box.h"

#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

#include "common/OptionNumbers.h"

using common::ParseOptionReal;
using common::SplitOptionValue;

namespace geometry {

namespace {

// Into -180..180 by whole turns; fmod and the one turn after it are exact.
double FoldLongitude(double lon) {
  lon = std::fmod(lon, 360.0);
  if (lon >= 180) lon -= 360;
  if (lon < -180) lon += 360;
  return lon;
}

const char* OrderName(BoxOrder order) {
  return order == BoxOrder::kWestSouthEastNorth ? "W,S,E,N" : "W/E/S/N";
}

// The shortest text that reads back as the value, as the user may have
// typed it.
std::string Number(double value) {
  char text[40];
  const char* end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, static_cast<std::size_t>(end - text));
}

// The east edge as the first longitude above the west one that is the
// east one modulo 360, both within -360..360 (or folded), so the turns
// added are few and exact.
double EastAbove(double west, double east) {
  if (east > west) return east;
  const double turns = std::floor((west - east) / 360) + 1;
  return static_cast<double>(static_cast<long double>(east) + 360.0L * turns);
}

}  // namespace

bool MakeGeoBox(double west, double south, double east, double north, BoxOrder order, GeoBox& box,
                std::string& error) {
  const std::string read = std::string("read as ") + OrderName(order) + ": ";
  if (!std::isfinite(west) || !std::isfinite(south) || !std::isfinite(east) ||
      !std::isfinite(north)) {
    error = read + "the edges must be finite numbers";
    return false;
  }
  const char* other =
      order == BoxOrder::kWestSouthEastNorth ? "; W/E/S/N takes slashes" : "; W,S,E,N takes commas";
  for (const auto& [name, lat] : {std::pair{"south", south}, std::pair{"north", north}}) {
    if (std::fabs(lat) > 90) {
      error = read + name + " " + Number(lat) + " lies outside -90..90" + other;
      return false;
    }
  }
  if (!(south < north)) {
    error = read + "south " + Number(south) + " must lie below north " + Number(north) + other;
    return false;
  }
  if (west == east) {
    error = read + "west and east are the same longitude " + Number(west) +
            " (a whole turn is west to west + 360)";
    return false;
  }
  const bool far = std::fabs(west) > 360 || std::fabs(east) > 360;
  const double w = far ? FoldLongitude(west) : west;
  if (east > west && east - west >= 360) {
    box = {w, south, w + 360, north};
    return true;
  }
  const double e = far ? FoldLongitude(east) : east;
  // Two different numbers that are the same longitude: east runs a whole
  // turn round from west.
  double e_above = e == w ? w + 360 : EastAbove(w, e);
  if (e_above - w >= 360) e_above = w + 360;
  box = {w, south, e_above, north};
  return true;
}

bool ParseGeoBox(std::string_view text, GeoBox& box, std::string& error) {
  const bool slashes = text.find('/') != std::string_view::npos;
  const BoxOrder order = slashes ? BoxOrder::kWestEastSouthNorth : BoxOrder::kWestSouthEastNorth;
  const std::vector<std::string> parts = SplitOptionValue(text, slashes ? '/' : ',');
  double v[4] = {};
  bool good = parts.size() == 4;
  for (std::size_t k = 0; good && k < 4; ++k) good = ParseOptionReal(parts[k], v[k]);
  if (!good) {
    error = "wants four numbers, W,S,E,N with commas or W/E/S/N with slashes";
    return false;
  }
  return slashes ? MakeGeoBox(v[0], v[2], v[1], v[3], order, box, error)
                 : MakeGeoBox(v[0], v[1], v[2], v[3], order, box, error);
}

LongitudeRuns FoldedLongitudeRuns(const GeoBox& box) {
  LongitudeRuns runs;
  if (HoldsEveryLongitude(box)) return runs;
  const double west = FoldLongitude(box.west);
  const double east = west + (box.east - box.west);
  runs.west[0] = west;
  if (east <= 180) {
    runs.east[0] = east;
    return runs;
  }
  runs.count = 2;
  runs.east[0] = 180;
  runs.west[1] = -180;
  runs.east[1] = east - 360;
  return runs;
}

}  // namespace geometry
