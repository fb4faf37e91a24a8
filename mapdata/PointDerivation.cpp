#include "mapdata/PointDerivation.h"

bool DeriveSinglePoint(float latitude, float longitude, SingleDerivation& out) {
  return TryFastSinglePoint(latitude, longitude, out) ||
         DeriveSinglePointExtended(latitude, longitude, out);
}

bool DeriveReal6Point(Extended latitude, Extended longitude, Real6Derivation& out) {
  return TryFastReal6Point(latitude, longitude, out) ||
         DeriveReal6PointExtended(latitude, longitude, out);
}

// The half-angle sum rounded as each derivation rounds it.
bool SinglePointHasOrdinate(float latitude) {
  return HasMercatorOrdinate(
      ExtendedFromDouble(ExtendedToFloat(HalfAngleSum(ExtendedFromDouble(latitude)))));
}

bool Real6PointHasOrdinate(Extended latitude) {
  return HasMercatorOrdinate(ThroughReal6(HalfAngleSum(latitude)));
}
