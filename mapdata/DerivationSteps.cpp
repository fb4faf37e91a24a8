#include "mapdata/DerivationSteps.h"

#include <cassert>

using common::Extended;
using common::ExtendedConstant;
using common::RoundToReal6Precision;

namespace mapdata {

// Every caller passes a value far inside the six-byte range (angles in
// radians, cosines, t), so there is always a result.
Extended ThroughReal6(Extended value) {
  Extended rounded{};
  [[maybe_unused]] const bool fits = RoundToReal6Precision(value, rounded);
  assert(fits);
  return rounded;
}

// The product is rounded to extended before the sum (exact for singles, not
// for six-byte latitudes).
Extended HalfAngleSum(Extended latitude) {
  return kReal6PiQuarter + kReal6PiOver360 * latitude;
}

bool FitsSingle(Extended value) {
  // Halfway between the largest single and 2^128 rounds to the even side,
  // which is infinity.
  constexpr Extended kSingleOverflow = ExtendedConstant(0x1FFFFFF, 103);  // 0x1.ffffffp127
  return value < kSingleOverflow && value > -kSingleOverflow;
}

}  // namespace mapdata
