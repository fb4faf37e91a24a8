#pragma once

#include "mapdata/DerivationSteps.h"

namespace mapdata {

// The derivation in x87 extended precision throughout: the reference whose
// stored bits the fast route must match, and the route for every point the
// fast one cannot prove. Returns false, leaving `out` alone, when the point
// has no Mercator ordinate: the tangent is not positive at the poles (and
// beyond them), where the logarithm has no value.
bool DeriveSinglePointExtended(float latitude, float longitude, SingleDerivation& out);
bool DeriveReal6PointExtended(common::Extended latitude, common::Extended longitude,
                              Real6Derivation& out);

// Whether the derivations above find a Mercator ordinate for the rounded
// half-angle sum t, without deriving anything: the same test of the
// tangent's sign.
bool HasMercatorOrdinate(common::Extended t);

}  // namespace mapdata
