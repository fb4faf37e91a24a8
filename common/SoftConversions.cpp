/*
 * Converts between the software extended type and double or float by way of its x87 sign, exponent
 * and significand fields.
 */
#include "common/SoftConversions.h"

#include "common/ExtendedBits.h"

namespace common {

SoftExtended SoftFromDouble(double x) {
  return ExtendedFromBits<SoftExtended>(BitsOfDouble(x));
}

double SoftToDouble(SoftExtended x) {
  return DoubleFromBits(BitsOf(x));
}

float SoftToFloat(SoftExtended x) {
  return SingleFromBits(BitsOf(x));
}

}  // namespace common
