#pragma once

#include "common/Real6.h"

namespace mapdata {

// The values a map record carries beside longitude and latitude: the
// Mercator ordinate ln(tan(pi/4 + lat/2)) and the unit vector (x through
// lat 0 lon 0, y through lat 0 lon +90, z through the north pole).
//
// The display program was built around these exact bits, so the arithmetic
// is pinned down: the constants are the six-byte values nearest to pi/4,
// pi/360 and pi/180 (never a finer pi), the angles in radians and the cosine
// of the latitude pass through six-byte reals even when the record holds
// singles, and the tangent is sine over cosine.
//
// This file holds what the exact and the fast route share, so that they
// cannot drift apart.

// 863554413089 / 2^40, bytes 80 21 A2 DA 0F 49.
constexpr common::Extended kReal6PiQuarter = common::ExtendedConstant(863554413089, -40);
// 614083138197 / 2^46, bytes 7A 95 12 35 FA 0E.
constexpr common::Extended kReal6PiOver360 = common::ExtendedConstant(614083138197, -46);
// Twice the above: the same significand one exponent higher.
constexpr common::Extended kReal6PiOver180 = common::ExtendedConstant(614083138197, -45);

struct SingleDerivation {
  float mercator = 0, x = 0, y = 0, z = 0;
};

struct Real6Derivation {
  common::Real6 mercator{}, x{}, y{}, z{};
};

// Rounds to six-byte precision (for values inside the six-byte range).
common::Extended ThroughReal6(common::Extended value);
// t = pi/4 + lat/2 in radians, before its rounding to the storage form.
common::Extended HalfAngleSum(common::Extended latitude);

// True when the value has an IEEE single form: it does not round to infinity.
bool FitsSingle(common::Extended value);

}  // namespace mapdata
