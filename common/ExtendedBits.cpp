/*
 * Converts extended values to and from their x87 fields: for SoftExtended, for double, and for
 * long double where its bytes cannot be read directly. A value bound for double or single goes
 * through Normalise, which brings subnormals up to a set integer bit. Then RoundToPrecision rounds
 * to the target width and clamps at the smallest exponent, and PackIeee packs sign, exponent and
 * fraction. NaN keeps only its sign and becomes quiet.
 */
#include "common/ExtendedBits.h"

#include <bit>
#include <cmath>
#include <limits>

namespace common {

namespace {

constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;
// The integer bit plus the top fraction bit: the quiet NaN form.
constexpr std::uint64_t kQuietNan = 0xC000000000000000u;
// The scale of the lowest significand bit at biased exponent 0 and 1.
[[maybe_unused]] constexpr int kSubnormalScale = 1 - kExtendedBias - 63;

bool IsSpecial(const ExtendedBits& bits) {
  return bits.biased_exponent == kExtendedMaxBiased;
}
bool IsNan(const ExtendedBits& bits) {
  // Shifting out the integer bit leaves infinity (2^63 alone) apart from NaN.
  return IsSpecial(bits) && (bits.significand << 1) != 0;
}
bool IsZero(const ExtendedBits& bits) {
  return !IsSpecial(bits) && bits.significand == 0;
}

// Rounds a finite nonzero extended value into an IEEE binary format with
// `precision` bits and the given exponent range, and packs its fields.
std::uint64_t PackIeee(const ExtendedBits& bits, int precision, int min_exponent,
                       int max_exponent) {
  const int fraction_bits = precision - 1;
  // For example, max_exponent 1023 gives 2047, which is 11 bits; max_exponent 127 gives 255, which
  // is 8 bits.
  const int exponent_bits = std::bit_width(static_cast<unsigned>(2 * max_exponent + 1));
  const std::uint64_t sign = std::uint64_t{bits.negative} << (fraction_bits + exponent_bits);
  const std::uint64_t infinity = static_cast<std::uint64_t>(2 * max_exponent + 1) << fraction_bits;
  if (IsNan(bits)) return sign | infinity | (std::uint64_t{1} << (fraction_bits - 1));
  if (IsSpecial(bits)) return sign | infinity;
  if (IsZero(bits)) return sign;
  const NormalisedBits rounded = RoundToPrecision(Normalise(bits), precision, min_exponent);
  if (rounded.exponent > max_exponent) return sign | infinity;
  const std::uint64_t fraction = rounded.significand & ((std::uint64_t{1} << fraction_bits) - 1);
  // A result that the clamp kept below 2^(precision-1) is subnormal and is stored with biased
  // exponent 0. A double at exponent -1022 gets biased 1.
  const bool normal = (rounded.significand >> fraction_bits) != 0;
  const auto biased = static_cast<std::uint64_t>(normal ? rounded.exponent + max_exponent : 0);
  return sign | (biased << fraction_bits) | fraction;
}

}  // namespace

NormalisedBits Normalise(const ExtendedBits& bits) {
  if (bits.biased_exponent != 0) {
    return {bits.negative, bits.biased_exponent - kExtendedBias, bits.significand};
  }
  // Shifting a subnormal up to its top bit lowers the exponent by the same count.
  const int shift = std::countl_zero(bits.significand);
  return {bits.negative, 1 - kExtendedBias - shift, bits.significand << shift};
}

NormalisedBits RoundToPrecision(const NormalisedBits& value, int precision, int min_exponent) {
  int exponent = value.exponent;
  int shift = 64 - precision;
  // For example, at precision 53 with min_exponent -1022, an exponent of -1030 makes the shift 11
  // + 8 = 19.
  if (exponent < min_exponent) {
    shift += min_exponent - exponent;
    exponent = min_exponent;
  }
  if (shift > 64) return {value.negative, exponent, 0};  // below half the smallest step
  const std::uint64_t kept = shift == 64 ? 0 : value.significand >> shift;
  // `shift` is at least 1 because `precision` is at most 63.
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  const std::uint64_t dropped = value.significand & (half | (half - 1));
  std::uint64_t rounded = kept;
  if (dropped > half || (dropped == half && (kept & 1))) ++rounded;
  // A carry happens when all kept bits are ones: 2^53 becomes 2^52, with the exponent raised by
  // one.
  if (rounded >> precision) {
    rounded >>= 1;
    ++exponent;
  }
  return {value.negative, exponent, rounded};
}

#if !ZEMLARO_X87_LAYOUT
ExtendedBits BitsOf(long double x) {
  const bool negative = std::signbit(x);
  if (std::isnan(x)) return {negative, kExtendedMaxBiased, kQuietNan};
  if (std::isinf(x)) return {negative, kExtendedMaxBiased, kIntegerBit};
  if (x == 0) return {negative, 0, 0};
  int exponent = 0;
  // x = fraction * 2^exponent = (2 * fraction) * 2^(exponent - 1), so the biased exponent is
  // exponent - 1 plus the bias.
  const long double fraction = std::frexp(std::fabs(x), &exponent);  // [0.5, 1)
  const int biased = exponent - 1 + kExtendedBias;
  if (biased <= 0) {
    // Scaling by 2^(16383 + 62) makes the subnormal's significand an integer.
    const long double scaled = std::ldexp(std::fabs(x), -kSubnormalScale);
    return {negative, 0, static_cast<std::uint64_t>(scaled)};
  }
  // Scaling by a power of two is exact; a constant is cheaper than ldexp.
  return {negative, biased, static_cast<std::uint64_t>(fraction * 0x1p64L)};
}

#endif

ExtendedBits BitsOf(SoftExtended x) {
  // Bit 15 holds the sign and the low 15 bits hold the biased exponent.
  return {(x.sign_exponent & 0x8000) != 0, x.sign_exponent & kExtendedMaxBiased, x.significand};
}

ExtendedBits BitsOfDouble(double x) {
  const auto raw = std::bit_cast<std::uint64_t>(x);
  const bool negative = (raw >> 63) != 0;
  const int biased = static_cast<int>((raw >> 52) & 0x7FF);
  const std::uint64_t fraction = raw & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0x7FF) {
    return {negative, kExtendedMaxBiased, fraction ? kQuietNan | (fraction << 11) : kIntegerBit};
  }
  if (biased == 0 && fraction == 0) return {negative, 0, 0};
  // A subnormal double is normal in the extended format's wider range.
  int exponent = biased - 1023;
  // Shifting left by 11 places the 52 fraction bits just below bit 63.
  std::uint64_t significand = fraction << 11;
  if (biased == 0) {
    const int shift = std::countl_zero(significand);
    significand <<= shift;
    // A subnormal double is fraction * 2^-1074. After both shifts the significand carries a scale
    // of 2^(-1085 - shift), which is the exponent -1022 - shift.
    exponent = -1022 - shift;
  } else {
    significand |= kIntegerBit;
  }
  return {negative, exponent + kExtendedBias, significand};
}

#if !ZEMLARO_X87_LAYOUT
template <>
long double ExtendedFromBits<long double>(const ExtendedBits& bits) {
  long double magnitude;
  if (IsNan(bits)) {
    magnitude = std::numeric_limits<long double>::quiet_NaN();
  } else if (IsSpecial(bits)) {
    magnitude = std::numeric_limits<long double>::infinity();
  } else {
    const int scale =
        bits.biased_exponent == 0 ? kSubnormalScale : bits.biased_exponent - kExtendedBias - 63;
    magnitude = std::ldexp(static_cast<long double>(bits.significand), scale);
  }
  return bits.negative ? -magnitude : magnitude;
}

#endif

template <>
SoftExtended ExtendedFromBits<SoftExtended>(const ExtendedBits& bits) {
  // Setting the top two bits makes any NaN a quiet NaN with its integer bit set.
  const std::uint64_t significand = IsNan(bits) ? bits.significand | kQuietNan : bits.significand;
  return {significand,
          static_cast<std::uint16_t>((bits.negative ? 0x8000 : 0) | bits.biased_exponent)};
}

double DoubleFromBits(const ExtendedBits& bits) {
  // Double has 53 bits and exponents from -1022 to 1023; single has 24 bits and exponents from
  // -126 to 127.
  return std::bit_cast<double>(PackIeee(bits, 53, -1022, 1023));
}

float SingleFromBits(const ExtendedBits& bits) {
  return std::bit_cast<float>(static_cast<std::uint32_t>(PackIeee(bits, 24, -126, 127)));
}

}  // namespace common
