#pragma once

#include <cfloat>

#include "common/ExtendedNumber.h"

namespace common {

// Every real computation of the tools is carried out in the x87 80-bit
// extended format, Extended; the stored singles and six-byte reals depend on
// it to the last bit. Where Extended is the native long double, that must be
// the x87 format itself; elsewhere the software type supplies it.
#if ZEMLARO_NATIVE_EXTENDED
static_assert(LDBL_MANT_DIG == 64, "long double must be the x87 80-bit extended format");
static_assert(LDBL_MAX_EXP == 16384, "long double must have a 15-bit exponent");
static_assert(FLT_RADIX == 2);
#endif

}  // namespace common
