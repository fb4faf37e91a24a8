// The software extended type against the x87 itself: every operation on
// millions of operands drawn from every exponent range (subnormals, the
// overflow edge, ties, signed zeros, infinities) must give the FPU's bits.
// ZEMLARO_EXTENDED_OPERANDS sets the number of operand pairs per operation.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include "common/ExtendedNumber.h"
#include "tests/common/SameBits.h"

using common::BitsOf;
using common::ExtendedBits;
using common::ExtendedFromBits;
using common::IsNan;
using common::SoftExtended;
using common::SoftFromDouble;
using common::SoftFromInt64;
using common::SoftToDouble;
using common::SoftToFloat;
using common::SoftToInt64;

namespace {

#if defined(__x86_64__)

#if defined(__SANITIZE_ADDRESS__)
constexpr long kDefaultOperands = 100000;  // the sanitizers slow every operation down
#else
constexpr long kDefaultOperands = 1000000;
#endif

long OperandCount() {
  const char* text = std::getenv("ZEMLARO_EXTENDED_OPERANDS");
  return text ? std::atol(text) : kDefaultOperands;
}

// Only the test looks at the x87 memory layout: it is the oracle.
long double Native(SoftExtended x) {
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &x.significand, 8);
  std::memcpy(bytes + 8, &x.sign_exponent, 2);
  long double n;
  std::memcpy(&n, bytes, sizeof n);
  return n;
}

std::string Hex(long double x) {
  char text[64];
  std::snprintf(text, sizeof text, "%La", x);
  return text;
}

// Operands from every part of the format. Significands with many low zero
// bits make exact results and ties; exponents near the ends make subnormal
// results, underflow to zero and overflow.
class OperandSource {
 public:
  explicit OperandSource(std::uint64_t seed) : random_(seed) {}

  SoftExtended Next() { return Make(PickExponent()); }

  // A second operand near the first in size, so that sums cancel and align
  // with few guard bits.
  SoftExtended Near(SoftExtended first) {
    const int biased = first.sign_exponent & 0x7FFF;
    const int moved = biased + static_cast<int>(random_() % 141) - 70;
    return Make(moved < 0 ? 0 : moved > 0x7FFE ? 0x7FFE : moved);
  }

 private:
  int PickExponent() {
    switch (random_() % 8) {
      case 0:
        return static_cast<int>(random_() % 0x8000);  // anywhere, infinities and NaN included
      case 1:
        return static_cast<int>(random_() % 80);  // subnormals and just above
      case 2:
        return 0x7FFE - static_cast<int>(random_() % 80);  // near overflow
      case 3:
        return 0x3FFF + static_cast<int>(random_() % 8400) - 4200;  // a product may underflow
      default:
        return 0x3FFF + static_cast<int>(random_() % 140) - 70;  // ordinary magnitudes
    }
  }

  std::uint64_t PickSignificand() {
    std::uint64_t s = random_();
    switch (random_() % 6) {
      case 0:
        s &= ~std::uint64_t{0} << (random_() % 64);  // short significands: exact results, ties
        break;
      case 1:
        s = ~std::uint64_t{0} << (random_() % 8);  // runs of ones: carries
        break;
      case 2:
        s = 0;  // a power of two
        break;
      default:
        break;
    }
    return s;
  }

  SoftExtended Make(int biased) {
    std::uint64_t s = PickSignificand();
    const bool negative = random_() & 1;
    if (biased == 0x7FFF) {
      s = (random_() % 3) ? std::uint64_t{1} << 63 : s | 0xC000000000000000u;  // mostly infinities
    } else if (biased == 0) {
      s = (random_() % 8) ? s >> 1 : 0;  // subnormals and zeros
    } else {
      s |= std::uint64_t{1} << 63;
    }
    return {s, static_cast<std::uint16_t>((negative ? 0x8000 : 0) | biased)};
  }

  std::mt19937_64 random_;
};

using SoftOperation = std::function<SoftExtended(SoftExtended, SoftExtended)>;
using NativeOperation = std::function<long double(long double, long double)>;

void ExpectSameAsFpu(const char* name, const SoftOperation& soft, const NativeOperation& native,
                     std::uint64_t seed) {
  OperandSource source(seed);
  long mismatches = 0;
  std::string first;
  const long count = OperandCount();
  for (long i = 0; i < count; ++i) {
    const SoftExtended a = source.Next();
    const SoftExtended b = (i & 1) ? source.Near(a) : source.Next();
    const long double expected = native(Native(a), Native(b));
    if (!SameBits(soft(a, b), expected) && mismatches++ == 0) {
      first = Hex(Native(a)) + " " + name + " " + Hex(Native(b)) + " = " + Hex(expected) +
              ", software " + Hex(Native(soft(a, b)));
    }
  }
  EXPECT_EQ(mismatches, 0) << first;
}

TEST(SoftExtended, ArithmeticMatchesTheFpu) {
  ExpectSameAsFpu(
      "+", [](SoftExtended a, SoftExtended b) { return a + b; },
      [](long double a, long double b) { return a + b; }, 1);
  ExpectSameAsFpu(
      "-", [](SoftExtended a, SoftExtended b) { return a - b; },
      [](long double a, long double b) { return a - b; }, 2);
  ExpectSameAsFpu(
      "*", [](SoftExtended a, SoftExtended b) { return a * b; },
      [](long double a, long double b) { return a * b; }, 3);
  ExpectSameAsFpu(
      "/", [](SoftExtended a, SoftExtended b) { return a / b; },
      [](long double a, long double b) { return a / b; }, 4);
}

TEST(SoftExtended, ComparisonsMatchTheFpu) {
  OperandSource source(5);
  long mismatches = 0;
  for (long i = 0; i < OperandCount(); ++i) {
    const SoftExtended a = source.Next();
    const SoftExtended b = (i % 3 == 0) ? a : (i & 1) ? source.Near(a) : source.Next();
    const long double na = Native(a);
    const long double nb = Native(b);
    const bool same = (a < b) == (na < nb) && (a <= b) == (na <= nb) && (a > b) == (na > nb) &&
                      (a >= b) == (na >= nb) && (a == b) == (na == nb) && (a != b) == (na != nb);
    if (!same && mismatches++ == 0) ADD_FAILURE() << Hex(na) << " vs " << Hex(nb);
  }
  EXPECT_EQ(mismatches, 0);
}

// Doubles and int64s in and out, and the fields taken apart from the value.
TEST(SoftExtended, ConversionsMatchTheFpu) {
  OperandSource source(6);
  std::mt19937_64 random(7);
  long mismatches = 0;
  // The message is built only for the first failure.
  auto check = [&mismatches](bool same, const char* what, long double value) {
    if (!same && mismatches++ == 0) ADD_FAILURE() << what << " " << Hex(value);
  };
  for (long i = 0; i < OperandCount(); ++i) {
    const SoftExtended x = source.Next();
    const long double n = Native(x);
    const double d = static_cast<double>(n);
    const double soft_d = SoftToDouble(x);
    check(std::memcmp(&d, &soft_d, 8) == 0 || (std::isnan(d) && std::isnan(soft_d)), "to double",
          n);
    const float f = static_cast<float>(n);
    const float soft_f = SoftToFloat(x);
    check(std::memcmp(&f, &soft_f, 4) == 0 || (std::isnan(f) && std::isnan(soft_f)), "to float", n);
    const ExtendedBits bits = BitsOf(n);
    const ExtendedBits soft_bits = BitsOf(x);
    check(std::isnan(n) || (bits.negative == soft_bits.negative &&
                            bits.biased_exponent == soft_bits.biased_exponent &&
                            bits.significand == soft_bits.significand),
          "fields of", n);
    check(SameBits(ExtendedFromBits<SoftExtended>(bits), ExtendedFromBits<long double>(bits)),
          "from fields", n);
    if (std::fabs(n) < 0x1p63L) {
      check(SoftToInt64(x) == static_cast<std::int64_t>(n), "to int64", n);
    }
    const auto raw = random();
    double in;
    std::memcpy(&in, &raw, 8);
    check(SameBits(SoftFromDouble(in), static_cast<long double>(in)), "from double", in);
    const auto integer = static_cast<std::int64_t>(raw >> (raw % 64));
    check(SameBits(SoftFromInt64(integer), static_cast<long double>(integer)), "from int64",
          static_cast<long double>(integer));
  }
  EXPECT_EQ(mismatches, 0);
}

#endif

// The cases a random search meets rarely, pinned on any machine.
TEST(SoftExtended, EdgeValues) {
  const SoftExtended one = SoftFromDouble(1.0);
  const SoftExtended tiny = {1, 0};                             // 2^-16445
  const SoftExtended largest = {~std::uint64_t{0}, 0x7FFE};     // just below 2^16384
  const SoftExtended min_normal = {std::uint64_t{1} << 63, 1};  // 2^-16382
  EXPECT_EQ(SoftToDouble(one / SoftFromDouble(3.0) * SoftFromDouble(3.0)), 1.0);
  // 1 + 2^-64 is a tie between 1 and 1 + 2^-63: to even, so 1.
  const SoftExtended tie = one + SoftFromDouble(0x1p-64);
  EXPECT_EQ(tie.significand, std::uint64_t{1} << 63);
  const SoftExtended above = one + SoftFromDouble(0x1p-64) + SoftFromDouble(0x1p-64);
  EXPECT_EQ(above.significand, std::uint64_t{1} << 63);  // each sum is a tie again
  const SoftExtended odd = one + SoftFromDouble(0x1p-63) + SoftFromDouble(0x1p-64);
  EXPECT_EQ(odd.significand, (std::uint64_t{1} << 63) | 2) << "a tie from an odd end goes up";
  // Overflow, underflow to the subnormal steps and to zero.
  EXPECT_EQ((largest + largest).sign_exponent, 0x7FFF);
  EXPECT_EQ((largest + largest).significand, std::uint64_t{1} << 63);
  const SoftExtended half_tiny = tiny / SoftFromDouble(2.0);
  EXPECT_EQ(half_tiny.significand, 0u) << "half the smallest step is a tie with zero";
  const SoftExtended three_halves = (tiny * SoftFromDouble(3.0)) / SoftFromDouble(2.0);
  EXPECT_EQ(three_halves.significand, 2u) << "1.5 steps round to the even 2";
  EXPECT_EQ((min_normal - tiny).sign_exponent, 0) << "just below 2^-16382 is subnormal";
  EXPECT_EQ((min_normal / SoftFromDouble(2.0)).significand, std::uint64_t{1} << 62);
  // Signed zeros.
  const SoftExtended minus_zero = SoftFromDouble(-0.0);
  EXPECT_EQ((one - one).sign_exponent, 0) << "x - x is +0";
  EXPECT_EQ((minus_zero + minus_zero).sign_exponent, 0x8000);
  EXPECT_EQ((minus_zero * one).sign_exponent, 0x8000);
  EXPECT_TRUE(minus_zero == SoftFromDouble(0.0));
  // Invalid operations and infinities.
  const SoftExtended infinity = SoftFromDouble(INFINITY);
  EXPECT_TRUE(IsNan(infinity - infinity));
  EXPECT_TRUE(IsNan(SoftFromDouble(0.0) / SoftFromDouble(0.0)));
  EXPECT_TRUE(IsNan(infinity * SoftFromDouble(0.0)));
  EXPECT_EQ((one / minus_zero).sign_exponent, 0xFFFF);
  EXPECT_FALSE(SoftFromDouble(NAN) == SoftFromDouble(NAN));
  EXPECT_EQ(SoftToInt64(SoftFromDouble(-2.75)), -2);
  EXPECT_EQ(SoftToInt64(SoftFromDouble(0x1p63)), std::numeric_limits<std::int64_t>::min());
}

}  // namespace
