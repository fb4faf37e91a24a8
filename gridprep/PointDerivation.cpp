#include "gridprep/PointDerivation.h"

#include <cassert>

#include "gridprep/ExtendedMath.h"
#include "gridprep/FastDerivation.h"

// Rounds to six-byte precision. Every caller passes a value far inside the
// six-byte range (angles in radians, cosines, t), so there is always a
// result.
long double ThroughReal6(long double value) {
  long double rounded = 0;
  [[maybe_unused]] const bool fits = RoundToReal6Precision(value, rounded);
  assert(fits);
  return rounded;
}

// t = pi/4 + lat/2 in radians, before its rounding to the storage form. The
// product is rounded to extended before the sum (exact for singles, not for
// six-byte latitudes).
long double HalfAngleSum(long double latitude) {
  return kReal6PiQuarter + kReal6PiOver360 * latitude;
}

namespace {

// ln(sin t / cos t) from the rounded t, or false when the tangent is not
// positive. At latitude -90 the constants make t slightly negative; at +90
// with singles t rounds above pi/2.
bool MercatorOrdinate(long double t, long double& ordinate) {
  const SineCosine sc = SinCosExtended(t);
  const long double tangent = sc.sine / sc.cosine;
  if (!(tangent > 0)) return false;
  ordinate = LogExtended(tangent);
  return true;
}

struct UnitVector {
  long double x, y, z;
};

// The unit vector in extended, each component still to be rounded once to
// the storage form. The radians and the latitude's cosine are six-byte
// values whatever the storage form.
UnitVector ComputeUnitVector(long double latitude, long double longitude) {
  const SineCosine lat_sc = SinCosExtended(ThroughReal6(kReal6PiOver180 * latitude));
  const long double cos_lat = ThroughReal6(lat_sc.cosine);
  const SineCosine lon_sc = SinCosExtended(ThroughReal6(kReal6PiOver180 * longitude));
  return {cos_lat * lon_sc.cosine, cos_lat * lon_sc.sine, lat_sc.sine};
}

// The derived outputs are components of a unit vector or the logarithm of
// a finite tangent: they always have a six-byte form.
Real6 ToReal6(long double value) {
  Real6 stored{};
  [[maybe_unused]] const bool fits = ExtendedToReal6(value, stored);
  assert(fits);
  return stored;
}

}  // namespace

bool FitsSingle(long double value) {
  // Halfway between the largest single and 2^128 rounds to the even side,
  // which is infinity.
  constexpr long double kSingleOverflow = 0x1.ffffffp127L;
  return value < kSingleOverflow && value > -kSingleOverflow;
}

bool DeriveSinglePoint(float latitude, float longitude, SingleDerivation& out) {
  return TryFastSinglePoint(latitude, longitude, out) ||
         DeriveSinglePointExtended(latitude, longitude, out);
}

bool DeriveReal6Point(long double latitude, long double longitude, Real6Derivation& out) {
  return TryFastReal6Point(latitude, longitude, out) ||
         DeriveReal6PointExtended(latitude, longitude, out);
}

bool DeriveSinglePointExtended(float latitude, float longitude, SingleDerivation& out) {
  const float t = static_cast<float>(HalfAngleSum(latitude));
  long double ordinate = 0;
  if (!MercatorOrdinate(t, ordinate)) return false;
  const UnitVector v = ComputeUnitVector(latitude, longitude);
  out.mercator = static_cast<float>(ordinate);
  out.x = static_cast<float>(v.x);
  out.y = static_cast<float>(v.y);
  out.z = static_cast<float>(v.z);
  return true;
}

bool DeriveReal6PointExtended(long double latitude, long double longitude, Real6Derivation& out) {
  const long double t = ThroughReal6(HalfAngleSum(latitude));
  long double ordinate = 0;
  if (!MercatorOrdinate(t, ordinate)) return false;
  const UnitVector v = ComputeUnitVector(latitude, longitude);
  out.mercator = ToReal6(ordinate);
  out.x = ToReal6(v.x);
  out.y = ToReal6(v.y);
  out.z = ToReal6(v.z);
  return true;
}
