/*
 * Sends each point to the fast double-precision derivation and falls back to the extended one,
 * counting per thread which route served it.
 */
#include "mapdata/PointDerivation.h"

using common::Extended;
using common::ExtendedFromDouble;
using common::ExtendedToFloat;

namespace mapdata {

namespace {

// Because this is thread_local, the counts need no locking: TakeDerivationRoutes reads and resets
// the calling thread's counts, and AddDerivationRoutes adds a worker's taken counts to them.
thread_local DerivationRoutes routes;

}  // namespace

bool DeriveSinglePoint(float latitude, float longitude, SingleDerivation& out) {
  if (TryFastSinglePoint(latitude, longitude, out)) {
    ++routes.fast;
    return true;
  }
  ++routes.exact;
  return DeriveSinglePointExtended(latitude, longitude, out);
}

bool DeriveReal6Point(Extended latitude, Extended longitude, Real6Derivation& out) {
  if (TryFastReal6Point(latitude, longitude, out)) {
    ++routes.fast;
    return true;
  }
  ++routes.exact;
  return DeriveReal6PointExtended(latitude, longitude, out);
}

DerivationRoutes TakeDerivationRoutes() {
  const DerivationRoutes taken = routes;
  routes = {};
  return taken;
}

void AddDerivationRoutes(const DerivationRoutes& more) {
  routes.fast += more.fast;
  routes.exact += more.exact;
}

// The half-angle sum rounded as each derivation rounds it.
bool SinglePointHasOrdinate(float latitude) {
  // The latitude goes to extended, through the half-angle sum, is rounded to single and widened
  // back before the test.
  return HasMercatorOrdinate(
      ExtendedFromDouble(ExtendedToFloat(HalfAngleSum(ExtendedFromDouble(latitude)))));
}

bool Real6PointHasOrdinate(Extended latitude) {
  return HasMercatorOrdinate(ThroughReal6(HalfAngleSum(latitude)));
}

}  // namespace mapdata
