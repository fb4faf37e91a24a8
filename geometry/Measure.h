#pragma once

#include <cstddef>

#include "geometry/Polylines.h"

namespace geometry {

// The length of line `k` along great circles on a sphere of the Earth's
// mean radius (6371.0088 km), in kilometres. A segment runs the short way
// (Meridian.h): from 179 to -179 it is 2 degrees long.
double PolylineLengthKm(const Polylines& lines, std::size_t k);

// Drops every line shorter than `min_km` kilometres (a one-point line is
// 0 km long).
void DropShortPolylines(Polylines& lines, double min_km);

}  // namespace geometry
