#pragma once

#include <string>
#include <string_view>

namespace geometry {

// A box on the globe: longitudes from `west` eastward to `east`, latitudes
// from `south` to `north`, degrees. Longitudes are taken modulo 360: the
// box 150..210 runs across the 180th meridian and holds longitude -170 as
// well as 190. `east` always lies above `west` and at most 360 beyond it;
// a box 360 wide holds every longitude. `west` is the value given when it
// lies within -360..360 (a plotted map keeps the view it was asked for),
// else brought into -180..180 by whole turns.
struct GeoBox {
  double west = -180, south = -90, east = 180, north = 90;
};

inline bool HoldsEveryLongitude(const GeoBox& box) {
  return box.east - box.west >= 360;
}

// The order of the four numbers: commas give W,S,E,N (GIS tools' order),
// slashes W/E/S/N (the order of the mapping tools' -R).
enum class BoxOrder { kWestSouthEastNorth, kWestEastSouthNorth };

// The box from its four edges. Longitudes may be any finite numbers: an
// east at or below the west runs east across the 180th meridian to the
// next longitude that is the east one (150 to -150 is 150 to 210, 370 to
// 10 a whole turn), a width of 360 or more holds every longitude; a west
// and east that are the same number are refused. Latitudes lie within
// -90..90, south below north. The message of a refusal names the order
// the numbers were read in, since a box typed in the other order is the
// usual mistake.
bool MakeGeoBox(double west, double south, double east, double north, BoxOrder order, GeoBox& box,
                std::string& error);

// Reads "W,S,E,N" or "W/E/S/N": the separator tells the order.
bool ParseGeoBox(std::string_view text, GeoBox& box, std::string& error);

// The box's longitudes as runs within -180..180, west to east: one run, or
// two for a box across the 180th meridian (the part up to 180 first). For
// data whose longitudes are folded into -180..180, as GIS data is.
struct LongitudeRuns {
  int count = 1;
  double west[2] = {-180, -180}, east[2] = {180, 180};
};
LongitudeRuns FoldedLongitudeRuns(const GeoBox& box);

}  // namespace geometry
