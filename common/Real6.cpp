#include "common/Real6.h"

#include <cstring>

namespace {

constexpr int kExtendedBias = 16383;
constexpr int kReal6Bias = 129;

struct ExtendedParts {
  std::uint64_t significand;  // explicit leading bit at the top
  int biased_exponent;        // 0 to 32767
  bool negative;
};

ExtendedParts SplitExtended(long double x) {
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &x, sizeof x);
  ExtendedParts parts{};
  std::memcpy(&parts.significand, bytes, 8);
  const unsigned sign_exponent = bytes[8] | (bytes[9] << 8);
  parts.biased_exponent = sign_exponent & 0x7FFF;
  parts.negative = (sign_exponent & 0x8000) != 0;
  return parts;
}

long double JoinExtended(std::uint64_t significand, int biased_exponent, bool negative) {
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &significand, 8);
  const unsigned sign_exponent = (negative ? 0x8000u : 0u) | static_cast<unsigned>(biased_exponent);
  bytes[8] = static_cast<unsigned char>(sign_exponent & 0xFF);
  bytes[9] = static_cast<unsigned char>(sign_exponent >> 8);
  long double x;
  std::memcpy(&x, bytes, sizeof x);
  return x;
}

}  // namespace

long double Real6ToExtended(const Real6& r) {
  if (r[0] == 0) return 0.0L;
  std::uint64_t field = 0;
  for (int i = 5; i >= 1; --i) field = (field << 8) | r[i];
  const bool negative = (field >> 39) & 1;
  const std::uint64_t fraction = field & ((std::uint64_t{1} << 39) - 1);
  // Leading 1, 39 fraction bits, then 24 zero bits fill the 64-bit significand.
  const std::uint64_t significand = (std::uint64_t{1} << 63) | (fraction << 24);
  return JoinExtended(significand, r[0] - kReal6Bias + kExtendedBias, negative);
}

bool RoundToReal6Precision(long double x, long double& rounded) {
  const ExtendedParts parts = SplitExtended(x);
  if (parts.biased_exponent == 0x7FFF) return false;  // infinity or NaN
  int b = parts.biased_exponent - kExtendedBias + kReal6Bias;
  // The zero test comes before any rounding: just below 2^-128 is zero even
  // though the nearest six-byte value would be 2^-128. Extended subnormals,
  // pseudo-denormals and unnormals (no leading 1) become zero the same way.
  if (parts.biased_exponent == 0 || b <= 0 || (parts.significand >> 63) == 0) {
    rounded = 0.0L;
    return true;
  }
  if (b >= 256) return false;
  // Leading 1 and 39 fraction bits; the first dropped bit decides, so a tie
  // goes away from zero.
  std::uint64_t top = (parts.significand >> 24) + ((parts.significand >> 23) & 1);
  if (top >> 40) {
    top >>= 1;
    ++b;
    if (b >= 256) return false;
  }
  rounded = JoinExtended(top << 24, b - kReal6Bias + kExtendedBias, parts.negative);
  return true;
}

bool ExtendedToReal6(long double x, Real6& out) {
  long double rounded;
  if (!RoundToReal6Precision(x, rounded)) return false;
  if (rounded == 0) {
    out = Real6{};
    return true;
  }
  const ExtendedParts parts = SplitExtended(rounded);
  std::uint64_t field = (parts.significand >> 24) & ((std::uint64_t{1} << 39) - 1);
  if (parts.negative) field |= std::uint64_t{1} << 39;
  out[0] = static_cast<std::uint8_t>(parts.biased_exponent - kExtendedBias + kReal6Bias);
  for (int i = 1; i <= 5; ++i) {
    out[i] = static_cast<std::uint8_t>(field & 0xFF);
    field >>= 8;
  }
  return true;
}
