#include "mapdata/ExactDerivation.h"

#include <cassert>

#include "mapdata/ExtendedMath.h"

using common::Extended;
using common::ExtendedConstant;
using common::ExtendedFromDouble;
using common::ExtendedFromInt64;
using common::ExtendedToFloat;
using common::ExtendedToReal6;
using common::Real6;

namespace mapdata {

namespace {

// ln(sin t / cos t) from the rounded t, or false when the tangent is not
// positive. At latitude -90 the constants make t slightly negative; at +90
// with singles t rounds above pi/2.
bool MercatorOrdinate(Extended t, Extended& ordinate) {
  const SineCosine sc = SinCosExtended(t);
  const Extended tangent = sc.sine / sc.cosine;
  if (!(tangent > ExtendedFromInt64(0))) return false;
  ordinate = LogExtended(tangent);
  return true;
}

struct UnitVector {
  Extended x, y, z;
};

// The unit vector in extended, each component still to be rounded once to
// the storage form. The radians and the latitude's cosine are six-byte
// values whatever the storage form.
UnitVector ComputeUnitVector(Extended latitude, Extended longitude) {
  const SineCosine lat_sc = SinCosExtended(ThroughReal6(kReal6PiOver180 * latitude));
  const Extended cos_lat = ThroughReal6(lat_sc.cosine);
  const SineCosine lon_sc = SinCosExtended(ThroughReal6(kReal6PiOver180 * longitude));
  return {cos_lat * lon_sc.cosine, cos_lat * lon_sc.sine, lat_sc.sine};
}

// The derived outputs are components of a unit vector or the logarithm of
// a finite tangent: they always have a six-byte form.
Real6 ToReal6(Extended value) {
  Real6 stored{};
  [[maybe_unused]] const bool fits = ExtendedToReal6(value, stored);
  assert(fits);
  return stored;
}

}  // namespace

bool HasMercatorOrdinate(Extended t) {
  // Well inside (0, pi/2) sine and cosine are both positive; only near
  // either end, where the rounded t may lie beyond it, is the tangent's
  // sign in question.
  if (t >= ExtendedConstant(1, -30) && t <= ExtendedConstant(3, -1)) return true;
  const SineCosine sc = SinCosExtended(t);
  return sc.sine / sc.cosine > ExtendedFromInt64(0);
}

bool DeriveSinglePointExtended(float latitude, float longitude, SingleDerivation& out) {
  const float t = ExtendedToFloat(HalfAngleSum(ExtendedFromDouble(latitude)));
  Extended ordinate{};
  if (!MercatorOrdinate(ExtendedFromDouble(t), ordinate)) return false;
  const UnitVector v =
      ComputeUnitVector(ExtendedFromDouble(latitude), ExtendedFromDouble(longitude));
  out.mercator = ExtendedToFloat(ordinate);
  out.x = ExtendedToFloat(v.x);
  out.y = ExtendedToFloat(v.y);
  out.z = ExtendedToFloat(v.z);
  return true;
}

bool DeriveReal6PointExtended(Extended latitude, Extended longitude, Real6Derivation& out) {
  const Extended t = ThroughReal6(HalfAngleSum(latitude));
  Extended ordinate{};
  if (!MercatorOrdinate(t, ordinate)) return false;
  const UnitVector v = ComputeUnitVector(latitude, longitude);
  out.mercator = ToReal6(ordinate);
  out.x = ToReal6(v.x);
  out.y = ToReal6(v.y);
  out.z = ToReal6(v.z);
  return true;
}

}  // namespace mapdata
