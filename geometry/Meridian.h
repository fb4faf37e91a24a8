#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "geometry/Polylines.h"

namespace geometry {

// The 180th meridian. GIS data folds every longitude into -180..180, so a
// coastline that crosses the meridian steps from 179.5 to -179.5: what it
// means is one degree east, not 359 west. The rule, everywhere points are
// joined (clipping, simplifying, lengths, plotting, export): consecutive
// points more than 180 degrees apart in longitude are joined the short
// way, across the meridian. Points keep their own longitudes; only the
// segment between them is read this way.

// Whether the step from one longitude to the next is longer than half a
// turn as stored.
inline bool FartherThanHalfTurn(double from, double to) {
  return std::fabs(to - from) > 180;
}

// Longitudes beyond a million degrees are damage, not places: whole turns
// mean nothing at that size, and a step to or from one stays as stored.
inline constexpr double kFarLongitude = 1e6;

// Whether the rule takes the step another way than as stored.
inline bool JoinedTheShortWay(double from, double to) {
  return FartherThanHalfTurn(from, to) && std::fabs(from) <= kFarLongitude &&
         std::fabs(to) <= kFarLongitude;
}

// `to` moved by whole turns to lie within 180 degrees of `from`: the end
// of the segment from `from` the short way. `to` itself when it already
// lies there (or is far, see above). In long double, where the turns
// added to a longitude stay exact.
long double ShortWayLongitude(double from, double to);

// The longitude difference from `from` to `to` the short way: `to - from`
// when that is at most 180 degrees long.
double ShortWayDifference(double from, double to);

// The longitudes of every line with each point moved by whole turns to lie
// within 180 degrees of the one before it as moved, so that the plain
// differences of consecutive points are the short way: 179.5, -179.5 reads
// 179.5, 180.5. The first point of each line stays. False, and `lon` a
// plain copy, when no step is longer than half a turn.
bool UnfoldLongitudes(const Polylines& lines, std::vector<double>& lon);

// Lines split where a step, joined the short way, crosses the 180th
// meridian (or a whole turn from it), as GIS tools split them when told to
// wrap the dateline: the part before ends on the meridian on its own side
// (180) and the part after starts there on the other (-180), both at the
// latitude the straight segment between the two points has there. A point
// already on the meridian ends its part without a copy, and a part left
// with one point, that point on the meridian, is dropped.
struct MeridianSplit {
  std::vector<double> lon, lat;
  std::vector<std::size_t> starts;   // the first point of each part
  std::vector<std::size_t> line_of;  // the number of the line each part comes from
};

// False, leaving `out` alone, when no line crosses the meridian.
bool SplitAtMeridian(const std::vector<double>& lon, const std::vector<double>& lat,
                     const std::vector<std::size_t>& starts, MeridianSplit& out);

}  // namespace geometry
