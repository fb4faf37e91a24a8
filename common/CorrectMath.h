#pragma once

#include "common/ExtendedNumber.h"

namespace common {

// The natural logarithm, sine and cosine rounded correctly to the 64-bit
// significand (to nearest, a tie to even): the one value every machine
// agrees on, where a library's logl or sinl differs in the last bit between
// CPUs and library versions. Built for long double and the software type
// alike, and the two give the same bits.
//
// The logarithm first tries a fast evaluation with a proven error bound
// and asks MPFR only when the result lies too close to a rounding boundary
// to decide (a fraction of a percent of calls); ln 1 = +0, ln 0 = -infinity,
// negative arguments and NaN give NaN.
template <class T>
T LogCorrectlyRounded(T x);

// The fast evaluation alone: false where it cannot decide the rounding.
// For measurements; LogCorrectlyRounded is the routine to call.
template <class T>
bool TryFastLog(T x, T& result);

// Sine and cosine at any finite argument by MPFR, which reduces even huge
// arguments exactly; NaN for infinities and NaN. Meant for the arguments
// beyond the reach of a quick reduction: it costs microseconds.
template <class T>
void SinCosCorrectlyRounded(T x, T& sine, T& cosine);

// 10^k rounded correctly to the 64-bit significand, for |k| up to 4000.
// The library's powl is off by one unit in the last place for some k
// (10^-2 among them), and the software type has none.
template <class T>
T PowerOfTenCorrectlyRounded(int k);

extern template long double LogCorrectlyRounded(long double);
extern template SoftExtended LogCorrectlyRounded(SoftExtended);
extern template bool TryFastLog(long double, long double&);
extern template bool TryFastLog(SoftExtended, SoftExtended&);
extern template void SinCosCorrectlyRounded(long double, long double&, long double&);
extern template void SinCosCorrectlyRounded(SoftExtended, SoftExtended&, SoftExtended&);
extern template long double PowerOfTenCorrectlyRounded(int);
extern template SoftExtended PowerOfTenCorrectlyRounded(int);

}  // namespace common
