#pragma once

#include "mapdata/DerivationSteps.h"
#include "mapdata/DoubleKernels.h"

namespace mapdata {

// The derivation of a point in double precision, with a bound on how far
// each result can lie from the extended computation's result before its
// last rounding. A result is kept only when no rounding boundary of its
// storage form (or of the six-byte rounding of the latitude's cosine on the
// way) lies within that bound, so it is then the extended route's stored
// value bit for bit.
//
// Both return false, leaving `out` alone, when any value
// of the point is not proven: the caller then takes the extended route,
// which also decides the points that have no Mercator ordinate.
bool TryFastSinglePoint(float latitude, float longitude, SingleDerivation& out);
bool TryFastReal6Point(common::Extended latitude, common::Extended longitude, Real6Derivation& out);

}  // namespace mapdata
