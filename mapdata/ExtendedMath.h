#pragma once

// Sine, cosine and natural logarithm in x87 extended precision: sine and
// cosine accurate to within one unit in the last place of the 64-bit
// significand, the logarithm (and sine and cosine beyond the quick
// reduction) correctly rounded, the same bits on every CPU.
//
// The stored six-byte reals keep 40 of those 64 bits and round on the first
// dropped bit, so the last bits of these functions decide a stored value
// only near a tie; an error below one unit keeps such cases rare. The C
// library's sinl and cosl reduce every argument beyond pi/4 with the general
// big-argument method, which costs more than all the rest of a point's
// conversion; arguments of map data stay small, so they get a short exact
// reduction here and the rest is reduced exactly by MPFR.

#include "common/ExtendedNumber.h"

namespace mapdata {

struct SineCosine {
  common::Extended sine;
  common::Extended cosine;
};

SineCosine SinCosExtended(common::Extended x);
common::Extended LogExtended(common::Extended x);

}  // namespace mapdata
