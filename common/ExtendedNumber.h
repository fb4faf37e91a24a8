#pragma once

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include "common/ExtendedBits.h"
#include "common/SoftConversions.h"
#include "common/SoftExtended.h"

namespace common {

// Extended: the x87 80-bit format on every machine. Where long double is
// that format (x86-64) it is long double and the FPU does the work;
// elsewhere it is the software type, which gives the same bits. Code written
// against the operators and the functions below builds either way; BitsOf
// and ExtendedFromBits take a value apart and put it together.
#if LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384 && LDBL_MIN_EXP == -16381 && \
    !defined(ZEMLARO_SOFT_EXTENDED)
using Extended = long double;
#define ZEMLARO_NATIVE_EXTENDED 1
#else
using Extended = SoftExtended;
#define ZEMLARO_NATIVE_EXTENDED 0
#endif

// Exact conversions in.
template <class T = Extended>
T ExtendedFromDouble(double x);
template <>
inline long double ExtendedFromDouble<long double>(double x) {
  return x;
}
template <>
inline SoftExtended ExtendedFromDouble<SoftExtended>(double x) {
  return SoftFromDouble(x);
}

template <class T = Extended>
T ExtendedFromInt64(std::int64_t x);
template <>
inline long double ExtendedFromInt64<long double>(std::int64_t x) {
  return static_cast<long double>(x);
}
template <>
inline SoftExtended ExtendedFromInt64<SoftExtended>(std::int64_t x) {
  return SoftFromInt64(x);
}

// Rounded to nearest, a tie to even.
inline double ExtendedToDouble(long double x) {
  return static_cast<double>(x);
}
inline double ExtendedToDouble(SoftExtended x) {
  return SoftToDouble(x);
}
inline float ExtendedToFloat(long double x) {
  return static_cast<float>(x);
}
inline float ExtendedToFloat(SoftExtended x) {
  return SoftToFloat(x);
}

// Truncated towards zero; INT64_MIN where an int64 cannot hold the value.
inline std::int64_t ExtendedToInt64(long double x) {
  if (!(x > -0x1p63L && x < 0x1p63L)) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(x);
}
inline std::int64_t ExtendedToInt64(SoftExtended x) {
  return SoftToInt64(x);
}

inline bool IsNan(long double x) {
  return std::isnan(x);
}
inline bool IsNan(SoftExtended x) {
  return !(x == x);
}
inline long double Magnitude(long double x) {
  return std::fabs(x);
}
inline SoftExtended Magnitude(SoftExtended x) {
  x.sign_exponent &= 0x7FFF;
  return x;
}

inline bool IsFinite(long double x) {
  return std::isfinite(x);
}
inline bool IsFinite(SoftExtended x) {
  return (x.sign_exponent & 0x7FFF) != 0x7FFF;
}

// A constant significand * 2^exponent, exact: the significand has at most
// 64 significant bits and the value lies in the normal range. Written so
// for the software type, which has no literals; for long double it is the
// same value as the hex literal 0x<significand>p<exponent>L.
template <class T = Extended>
constexpr T ExtendedConstant(std::uint64_t significand, int exponent, bool negative = false);
template <>
constexpr long double ExtendedConstant<long double>(std::uint64_t significand, int exponent,
                                                    bool negative) {
  long double value = static_cast<long double>(significand);
  for (; exponent > 0; --exponent) value *= 2;
  for (; exponent < 0; ++exponent) value /= 2;
  return negative ? -value : value;
}
template <>
constexpr SoftExtended ExtendedConstant<SoftExtended>(std::uint64_t significand, int exponent,
                                                      bool negative) {
  if (significand == 0) return {0, static_cast<std::uint16_t>(negative ? 0x8000 : 0)};
  const int shift = std::countl_zero(significand);
  const int biased = exponent - shift + 63 + 16383;
  return {significand << shift,
          static_cast<std::uint16_t>((negative ? 0x8000 : 0) | static_cast<unsigned>(biased))};
}

}  // namespace common
