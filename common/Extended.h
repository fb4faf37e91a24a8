#pragma once

#include <cfloat>

// Every real computation of the tools is carried out in the x87 80-bit
// extended format; the stored singles and six-byte reals depend on it to the
// last bit.
static_assert(LDBL_MANT_DIG == 64, "long double must be the x87 80-bit extended format");
static_assert(LDBL_MAX_EXP == 16384, "long double must have a 15-bit exponent");
static_assert(FLT_RADIX == 2);
