#pragma once

#include <cstdint>

#include "mapdata/DerivationSteps.h"
#include "mapdata/ExactDerivation.h"
#include "mapdata/FastDerivation.h"

namespace mapdata {

// The one entry to the derivation, for a latitude and longitude already
// rounded to the storage form (for six-byte storage: their exact values).
// Returns false, leaving `out` alone, when the point has no Mercator
// ordinate. Most points take the fast double-precision route, whose results
// are kept only where they are proven equal to the extended computation's;
// the rest take the extended route.
bool DeriveSinglePoint(float latitude, float longitude, SingleDerivation& out);
bool DeriveReal6Point(common::Extended latitude, common::Extended longitude, Real6Derivation& out);

// Whether the derivations above succeed for a point at this latitude (in
// the storage form), without deriving: the few points without a Mercator
// ordinate are the converter's range errors in ZM3 and ZM2.
bool SinglePointHasOrdinate(float latitude);
bool Real6PointHasOrdinate(common::Extended latitude);

// How many points of this thread took each route since the last take: the
// fast route is what keeps the converter quick, and a change that quietly
// sends most points down the exact route gives the same bytes, so only
// this count shows it. Counted per thread, so the workers share nothing
// while they derive; a worker takes its count at the end of each chunk and
// the thread that gathers the chunks adds it to its own with AddRoutes.
struct DerivationRoutes {
  std::uint64_t fast = 0;
  std::uint64_t exact = 0;
};
DerivationRoutes TakeDerivationRoutes();
void AddDerivationRoutes(const DerivationRoutes& routes);

}  // namespace mapdata
