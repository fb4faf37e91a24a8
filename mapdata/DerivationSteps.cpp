#include "mapdata/DerivationSteps.h"

#include <cassert>

// Every caller passes a value far inside the six-byte range (angles in
// radians, cosines, t), so there is always a result.
long double ThroughReal6(long double value) {
  long double rounded = 0;
  [[maybe_unused]] const bool fits = RoundToReal6Precision(value, rounded);
  assert(fits);
  return rounded;
}

// The product is rounded to extended before the sum (exact for singles, not
// for six-byte latitudes).
long double HalfAngleSum(long double latitude) {
  return kReal6PiQuarter + kReal6PiOver360 * latitude;
}

bool FitsSingle(long double value) {
  // Halfway between the largest single and 2^128 rounds to the even side,
  // which is infinity.
  constexpr long double kSingleOverflow = 0x1.ffffffp127L;
  return value < kSingleOverflow && value > -kSingleOverflow;
}
