#pragma once

#include <cstdint>

#include "common/SoftExtended.h"

// An extended value taken apart into the fields of the x87 format, worked
// out from the value (frexp and ldexp for a native long double), never from
// its memory layout:
//   biased_exponent 1..0x7FFE: significand * 2^(biased_exponent - 16383 - 63),
//                              integer bit (bit 63) set;
//   biased_exponent 0:         significand * 2^(1 - 16383 - 63), bit 63 clear
//                              (a subnormal), or zero;
//   biased_exponent 0x7FFF:    infinity (significand 2^63) or NaN (any other).
struct ExtendedBits {
  bool negative = false;
  int biased_exponent = 0;
  std::uint64_t significand = 0;
};

inline constexpr int kExtendedBias = 16383;
inline constexpr int kExtendedMaxBiased = 0x7FFF;

ExtendedBits BitsOf(long double x);
ExtendedBits BitsOf(SoftExtended x);
ExtendedBits BitsOfDouble(double x);

// The value the fields stand for. A NaN comes back as a quiet NaN of the
// same sign; its payload is not kept.
template <class T>
T ExtendedFromBits(const ExtendedBits& bits);
template <>
long double ExtendedFromBits<long double>(const ExtendedBits& bits);
template <>
SoftExtended ExtendedFromBits<SoftExtended>(const ExtendedBits& bits);

// Rounded to nearest, a tie to even, subnormal results and overflow to
// infinity included.
double DoubleFromBits(const ExtendedBits& bits);
float SingleFromBits(const ExtendedBits& bits);

// A finite nonzero value normalised: significand * 2^(exponent - 63), the
// integer bit set (subnormals shifted up).
struct NormalisedBits {
  bool negative = false;
  int exponent = 0;
  std::uint64_t significand = 0;
};
NormalisedBits Normalise(const ExtendedBits& bits);

// The value rounded to `precision` bits (at most 63), to nearest with a tie
// to even, but never finer than 2^(min_exponent - precision + 1): the
// result is significand * 2^(exponent - precision + 1), the significand
// below 2^precision and below 2^(precision - 1) only where exponent is
// min_exponent (a subnormal). A carry out of the top moves the exponent.
NormalisedBits RoundToPrecision(const NormalisedBits& value, int precision, int min_exponent);
