#pragma once

#include "common/ExtendedNumber.h"

// Whether two extended values are the same x87 value to the bit: sign,
// exponent and significand, whichever type holds them. Any two NaNs count
// as the same: no stored value carries a payload, and the software type
// keeps none.
inline bool SameBits(const common::ExtendedBits& a, const common::ExtendedBits& b) {
  const auto is_nan = [](const common::ExtendedBits& x) {
    return x.biased_exponent == common::kExtendedMaxBiased && (x.significand << 1) != 0;
  };
  if (is_nan(a) || is_nan(b)) return is_nan(a) && is_nan(b);
  return a.negative == b.negative && a.biased_exponent == b.biased_exponent &&
         a.significand == b.significand;
}

inline bool SameBits(long double a, long double b) {
  return SameBits(common::BitsOf(a), common::BitsOf(b));
}
inline bool SameBits(common::SoftExtended a, long double b) {
  return SameBits(common::BitsOf(a), common::BitsOf(b));
}
inline bool SameBits(long double a, common::SoftExtended b) {
  return SameBits(common::BitsOf(a), common::BitsOf(b));
}
