#pragma once

#include <cfloat>
#include <cstdint>
#include <cstring>

#include "common/SoftExtended.h"

namespace common {

// An extended value taken apart into the fields of the x87 format, worked
// out from the value where the layout of long double is not known to be the
// x87's (frexp and ldexp), read straight from its bytes on x86, where it is:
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

ExtendedBits BitsOf(SoftExtended x);
ExtendedBits BitsOfDouble(double x);

// The value the fields stand for. A NaN comes back as a quiet NaN of the
// same sign; its payload is not kept.
template <class T>
T ExtendedFromBits(const ExtendedBits& bits);
template <>
SoftExtended ExtendedFromBits<SoftExtended>(const ExtendedBits& bits);

#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64
// On x86 a long double is the x87 register image: eight bytes of
// significand (integer bit included), then sign and biased exponent, little
// endian. Reading the fields from there costs a load where frexp and ldexp
// cost a call each, and the roundings to the stored forms take a value
// apart for every point.
#define ZEMLARO_X87_LAYOUT 1
inline ExtendedBits BitsOf(long double x) {
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &x, sizeof x);
  ExtendedBits bits;
  std::memcpy(&bits.significand, bytes, 8);
  const unsigned sign_exponent = bytes[8] | (bytes[9] << 8);
  bits.negative = (sign_exponent & 0x8000) != 0;
  bits.biased_exponent = static_cast<int>(sign_exponent & 0x7FFF);
  return bits;
}
template <>
inline long double ExtendedFromBits<long double>(const ExtendedBits& bits) {
  std::uint64_t significand = bits.significand;
  if (bits.biased_exponent == 0x7FFF && (significand << 1) != 0) {
    significand |= std::uint64_t{3} << 62;  // a quiet NaN
  }
  const unsigned sign_exponent =
      (bits.negative ? 0x8000u : 0u) | static_cast<unsigned>(bits.biased_exponent);
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &significand, 8);
  bytes[8] = static_cast<unsigned char>(sign_exponent & 0xFF);
  bytes[9] = static_cast<unsigned char>(sign_exponent >> 8);
  long double x;
  std::memcpy(&x, bytes, sizeof x);
  return x;
}
#else
#define ZEMLARO_X87_LAYOUT 0
ExtendedBits BitsOf(long double x);
template <>
long double ExtendedFromBits<long double>(const ExtendedBits& bits);
#endif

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

}  // namespace common
