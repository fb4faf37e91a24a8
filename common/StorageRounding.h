#pragma once

#include <cstdint>

#include "common/ExtendedNumber.h"
#include "common/Real6Format.h"

namespace common {

// The roundings to the stored forms, worked out from an extended value's
// sign, exponent and significand, so they give the same bytes whether
// Extended is the x87 long double or the software type. On x86-64 they
// agree to the bit with ExtendedToReal6, RoundToReal6Precision, a cast to
// float and RoundToInt. Each takes either type, so the two can be checked
// side by side.

// Six-byte real: 40 significant bits, a tie away from zero; zero below
// 2^-128 (tested before rounding); false, `out` untouched, from 2^127 on
// after rounding and for infinities and NaN.
bool RoundToReal6(long double x, Real6& out);
bool RoundToReal6(SoftExtended x, Real6& out);

// The same rounding, the result kept as an extended value.
bool RoundToReal6Value(long double x, long double& rounded);
bool RoundToReal6Value(SoftExtended x, SoftExtended& rounded);

// IEEE single: to nearest, a tie to even, subnormals, overflow to infinity.
float RoundToSingle(long double x);
float RoundToSingle(SoftExtended x);

// The ZM0 field value: the nearest integer, a tie to the even one, held at
// the int32 range ends; 0 for NaN.
std::int32_t RoundToZm0Integer(long double x);
std::int32_t RoundToZm0Integer(SoftExtended x);

}  // namespace common
