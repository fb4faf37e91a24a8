#include "common/SoftExtended.h"

#include <bit>
#include <limits>
#include <tuple>
#include <utility>

namespace common {

namespace {

using U128 = unsigned __int128;

constexpr int kBias = 16383;
constexpr int kMaxBiased = 0x7FFF;
constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;

enum class Kind { kZero, kFinite, kInfinity, kNan };

// A finite nonzero value as significand * 2^(exponent - 63), the integer bit
// set: subnormals are normalised on the way in, so the operations never see
// them.
struct Unpacked {
  Kind kind = Kind::kZero;
  bool negative = false;
  int exponent = 0;
  std::uint64_t significand = 0;
};

Unpacked Unpack(SoftExtended x) {
  Unpacked u;
  u.negative = (x.sign_exponent & 0x8000) != 0;
  const int biased = x.sign_exponent & kMaxBiased;
  u.significand = x.significand;
  if (biased == kMaxBiased) {
    u.kind = (x.significand << 1) == 0 ? Kind::kInfinity : Kind::kNan;
    return u;
  }
  if (x.significand == 0) return u;
  if (biased == 0) {
    // A subnormal (or pseudo-denormal) has the scale of exponent 1.
    const int shift = std::countl_zero(x.significand);
    u.kind = Kind::kFinite;
    u.significand <<= shift;
    u.exponent = 1 - kBias - shift;
    return u;
  }
  // An unnormal (integer bit clear, exponent not 0) is an invalid operand.
  u.kind = (x.significand & kIntegerBit) ? Kind::kFinite : Kind::kNan;
  u.exponent = biased - kBias;
  return u;
}

SoftExtended Pack(bool negative, int biased, std::uint64_t significand) {
  return {significand, static_cast<std::uint16_t>((negative ? 0x8000 : 0) | biased)};
}

SoftExtended Zero(bool negative) {
  return Pack(negative, 0, 0);
}
SoftExtended Infinity(bool negative) {
  return Pack(negative, kMaxBiased, kIntegerBit);
}
// The x87's "real indefinite".
SoftExtended DefaultNan() {
  return Pack(true, kMaxBiased, 0xC000000000000000u);
}

// A NaN operand comes back quieted.
SoftExtended QuietNan(SoftExtended a, SoftExtended b) {
  const SoftExtended nan = Unpack(a).kind == Kind::kNan ? a : b;
  return {nan.significand | 0xC000000000000000u, nan.sign_exponent};
}

// Shifts right, folding every bit shifted out into bit 0 so that a tie can
// still be told from just above it.
U128 ShiftRightJamming(U128 value, int shift) {
  if (shift <= 0) return value;
  if (shift >= 128) return value != 0;
  const bool lost = (value & ((U128{1} << shift) - 1)) != 0;
  return (value >> shift) | lost;
}

int CountLeadingZeros(U128 value) {
  const auto high = static_cast<std::uint64_t>(value >> 64);
  return high ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<std::uint64_t>(value));
}

// Rounds value * 2^(exponent - 127) to the format; bit 0 of `value` stands
// for everything below it. The value is first shifted up to bit 127 (a
// product or a cancelling sum arrives with leading zeros), then the bits
// below the 64 kept ones give the rounding; a subnormal result first loses
// the bits below the scale of 2^-16445. The shift adjusts a local exponent:
// a helper updating the caller's exponent through a reference, called in
// the same argument list that passes that exponent, would be read before
// or after the update at the compiler's choice (GCC one way, clang the
// other).
SoftExtended RoundAndPack(bool negative, int exponent, U128 value) {
  if (value == 0) return Zero(negative);
  const int shift = CountLeadingZeros(value);
  value <<= shift;
  int biased = exponent - shift + kBias;
  if (biased <= 0) {
    value = ShiftRightJamming(value, 1 - biased);
    biased = 0;
  }
  auto kept = static_cast<std::uint64_t>(value >> 64);
  const auto dropped = static_cast<std::uint64_t>(value);
  constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
  if (dropped > kHalf || (dropped == kHalf && (kept & 1))) {
    if (++kept == 0) {
      kept = kIntegerBit;
      ++biased;
    }
  }
  if (biased == 0 && (kept & kIntegerBit)) biased = 1;  // rounded up out of the subnormals
  if (biased >= kMaxBiased) return Infinity(negative);
  return Pack(negative, biased, kept);
}

bool MagnitudeBelow(const Unpacked& a, const Unpacked& b) {
  return a.exponent != b.exponent ? a.exponent < b.exponent : a.significand < b.significand;
}

// Both finite and nonzero. The larger operand's significand sits at bits
// 126..63, leaving a bit for the carry and 63 guard bits below; the
// smaller one loses bits only when it is shifted by two or more, and then
// the difference loses at most one leading bit, so the jammed bit never
// reaches the rounding position.
SoftExtended AddFinite(Unpacked a, Unpacked b) {
  if (MagnitudeBelow(a, b)) std::swap(a, b);
  const U128 larger = U128{a.significand} << 63;
  const U128 smaller = ShiftRightJamming(U128{b.significand} << 63, a.exponent - b.exponent);
  if (a.negative != b.negative && larger == smaller) return Zero(false);
  const U128 sum = a.negative == b.negative ? larger + smaller : larger - smaller;
  return RoundAndPack(a.negative, a.exponent + 1, sum);
}

SoftExtended Add(SoftExtended x, SoftExtended y) {
  const Unpacked a = Unpack(x);
  const Unpacked b = Unpack(y);
  if (a.kind == Kind::kNan || b.kind == Kind::kNan) return QuietNan(x, y);
  if (a.kind == Kind::kInfinity && b.kind == Kind::kInfinity && a.negative != b.negative) {
    return DefaultNan();
  }
  if (a.kind == Kind::kInfinity) return x;
  if (b.kind == Kind::kInfinity) return y;
  if (a.kind == Kind::kZero && b.kind == Kind::kZero) return Zero(a.negative && b.negative);
  if (a.kind == Kind::kZero) return y;
  if (b.kind == Kind::kZero) return x;
  return AddFinite(a, b);
}

SoftExtended Negated(SoftExtended x) {
  x.sign_exponent ^= 0x8000;
  return x;
}

}  // namespace

SoftExtended operator+(SoftExtended a, SoftExtended b) {
  return Add(a, b);
}

SoftExtended operator-(SoftExtended a, SoftExtended b) {
  // A NaN keeps its sign through a subtraction, so negate only numbers.
  return Unpack(b).kind == Kind::kNan ? QuietNan(a, b) : Add(a, Negated(b));
}

SoftExtended operator-(SoftExtended a) {
  return Negated(a);
}

SoftExtended operator*(SoftExtended x, SoftExtended y) {
  const Unpacked a = Unpack(x);
  const Unpacked b = Unpack(y);
  const bool negative = a.negative != b.negative;
  if (a.kind == Kind::kNan || b.kind == Kind::kNan) return QuietNan(x, y);
  if (a.kind == Kind::kInfinity || b.kind == Kind::kInfinity) {
    if (a.kind == Kind::kZero || b.kind == Kind::kZero) return DefaultNan();
    return Infinity(negative);
  }
  if (a.kind == Kind::kZero || b.kind == Kind::kZero) return Zero(negative);
  // The product of two 64-bit significands is exact in 128 bits, its top
  // bit at 127 or 126.
  return RoundAndPack(negative, a.exponent + b.exponent + 1, U128{a.significand} * b.significand);
}

SoftExtended operator/(SoftExtended x, SoftExtended y) {
  const Unpacked a = Unpack(x);
  const Unpacked b = Unpack(y);
  const bool negative = a.negative != b.negative;
  if (a.kind == Kind::kNan || b.kind == Kind::kNan) return QuietNan(x, y);
  if (a.kind == Kind::kInfinity) {
    return b.kind == Kind::kInfinity ? DefaultNan() : Infinity(negative);
  }
  if (b.kind == Kind::kInfinity) return Zero(negative);
  if (b.kind == Kind::kZero) return a.kind == Kind::kZero ? DefaultNan() : Infinity(negative);
  if (a.kind == Kind::kZero) return Zero(negative);
  // Two steps of long division give 128 or 129 quotient bits; the last
  // remainder and any bit the shift drops are jammed into bit 0.
  const U128 high = (U128{a.significand} << 64) / b.significand;
  const U128 rest = (U128{a.significand} << 64) % b.significand;
  const U128 low = (rest << 64) / b.significand;
  const bool inexact = (rest << 64) % b.significand != 0;
  U128 quotient;
  int exponent = a.exponent - b.exponent;
  if (high >> 64) {
    quotient = (high << 63) | (low >> 1) | (low & 1);
  } else {
    quotient = (high << 64) | low;
    --exponent;
  }
  return RoundAndPack(negative, exponent, quotient | inexact);
}

std::partial_ordering operator<=>(SoftExtended x, SoftExtended y) {
  const Unpacked a = Unpack(x);
  const Unpacked b = Unpack(y);
  if (a.kind == Kind::kNan || b.kind == Kind::kNan) return std::partial_ordering::unordered;
  if (a.kind == Kind::kZero && b.kind == Kind::kZero) return std::partial_ordering::equivalent;
  // Magnitudes order by (kind, exponent, significand) with zero < finite <
  // infinity; the sign then flips the order.
  auto key = [](const Unpacked& u) {
    const int rank = u.kind == Kind::kZero ? 0 : u.kind == Kind::kFinite ? 1 : 2;
    return std::tuple(rank, u.exponent, u.significand);
  };
  const int sign_a = a.kind == Kind::kZero ? 0 : (a.negative ? -1 : 1);
  const int sign_b = b.kind == Kind::kZero ? 0 : (b.negative ? -1 : 1);
  if (sign_a != sign_b) return sign_a <=> sign_b;
  return sign_a >= 0 ? key(a) <=> key(b) : key(b) <=> key(a);
}

bool operator==(SoftExtended a, SoftExtended b) {
  return (a <=> b) == 0;
}

SoftExtended SoftFromInt64(std::int64_t x) {
  if (x == 0) return {};
  const bool negative = x < 0;
  std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(x) : static_cast<std::uint64_t>(x);
  const int shift = std::countl_zero(magnitude);
  magnitude <<= shift;
  return Pack(negative, kBias + 63 - shift, magnitude);
}

std::int64_t SoftToInt64(SoftExtended x) {
  constexpr std::int64_t kIndefinite = std::numeric_limits<std::int64_t>::min();
  const Unpacked u = Unpack(x);
  if (u.kind == Kind::kZero) return 0;
  if (u.kind != Kind::kFinite) return kIndefinite;
  if (u.exponent < 0) return 0;
  if (u.exponent >= 63) return kIndefinite;  // -2^63 itself is the indefinite value too
  const std::uint64_t magnitude = u.significand >> (63 - u.exponent);
  return u.negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
}

}  // namespace common
