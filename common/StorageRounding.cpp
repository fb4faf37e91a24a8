#include "common/StorageRounding.h"

#include <limits>

namespace common {

namespace {

constexpr int kReal6FractionBits = 39;

// The six-byte exponent byte and the 40 significant bits (leading 1
// included), or false where there is no six-byte form. exponent 0 is zero.
struct Real6Fields {
  bool negative = false;
  int exponent = 0;
  std::uint64_t significand = 0;
};

template <class T>
bool RoundToReal6Fields(T x, Real6Fields& fields) {
  const ExtendedBits bits = BitsOf(x);
  if (bits.biased_exponent == kExtendedMaxBiased) return false;  // infinity or NaN
  int exponent = bits.biased_exponent - kExtendedBias + kReal6Bias;
  // The zero test comes before any rounding: just below 2^-128 is zero
  // though its nearest six-byte value would be 2^-128. Extended subnormals
  // are far below that.
  if (bits.biased_exponent == 0 || exponent <= 0) {
    fields = {};
    return true;
  }
  if (exponent >= 256) return false;
  // The first dropped bit decides, so a tie goes away from zero.
  std::uint64_t kept = (bits.significand >> 24) + ((bits.significand >> 23) & 1);
  if (kept >> 40) {
    kept >>= 1;
    if (++exponent >= 256) return false;
  }
  fields = {bits.negative, exponent, kept};
  return true;
}

template <class T>
bool RoundToReal6Bytes(T x, Real6& out) {
  Real6Fields fields;
  if (!RoundToReal6Fields(x, fields)) return false;
  if (fields.exponent == 0) {
    out = Real6{};
    return true;
  }
  std::uint64_t field = fields.significand & ((std::uint64_t{1} << kReal6FractionBits) - 1);
  if (fields.negative) field |= std::uint64_t{1} << kReal6FractionBits;
  out[0] = static_cast<std::uint8_t>(fields.exponent);
  for (int i = 1; i <= 5; ++i) {
    out[i] = static_cast<std::uint8_t>(field & 0xFF);
    field >>= 8;
  }
  return true;
}

template <class T>
bool RoundToReal6Extended(T x, T& rounded) {
  Real6Fields fields;
  if (!RoundToReal6Fields(x, fields)) return false;
  if (fields.exponent == 0) {
    rounded = ExtendedFromInt64<T>(0);
    return true;
  }
  rounded = ExtendedFromBits<T>(
      {fields.negative, fields.exponent - kReal6Bias + kExtendedBias, fields.significand << 24});
  return true;
}

template <class T>
std::int32_t RoundToNearestInt32(T x) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  const ExtendedBits bits = BitsOf(x);
  if (bits.biased_exponent == kExtendedMaxBiased) {
    if (bits.significand << 1) return 0;  // NaN
    return bits.negative ? kMin : kMax;
  }
  if (bits.significand == 0) return 0;
  const NormalisedBits n = Normalise(bits);
  if (n.exponent >= 31) return n.negative ? kMin : kMax;  // 2^31 and beyond
  if (n.exponent < -1) return 0;                          // below one half
  // The integer is the significand's top exponent + 1 bits; the bits below
  // decide, a tie to even.
  const int shift = 63 - n.exponent;
  std::uint64_t whole = shift == 64 ? 0 : n.significand >> shift;
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  const std::uint64_t fraction = n.significand & (half | (half - 1));
  if (fraction > half || (fraction == half && (whole & 1))) ++whole;
  const auto value = static_cast<std::int64_t>(whole);
  if (n.negative) return value >= std::int64_t{1} << 31 ? kMin : static_cast<std::int32_t>(-value);
  return value > kMax ? kMax : static_cast<std::int32_t>(value);
}

}  // namespace

bool RoundToReal6(long double x, Real6& out) {
  return RoundToReal6Bytes(x, out);
}
bool RoundToReal6(SoftExtended x, Real6& out) {
  return RoundToReal6Bytes(x, out);
}
bool RoundToReal6Value(long double x, long double& rounded) {
  return RoundToReal6Extended(x, rounded);
}
bool RoundToReal6Value(SoftExtended x, SoftExtended& rounded) {
  return RoundToReal6Extended(x, rounded);
}
float RoundToSingle(long double x) {
  return SingleFromBits(BitsOf(x));
}
float RoundToSingle(SoftExtended x) {
  return SingleFromBits(BitsOf(x));
}
std::int32_t RoundToZm0Integer(long double x) {
  return RoundToNearestInt32(x);
}
std::int32_t RoundToZm0Integer(SoftExtended x) {
  return RoundToNearestInt32(x);
}

}  // namespace common
