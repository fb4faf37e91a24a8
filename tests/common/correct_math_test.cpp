// The correctly rounded logarithm, sine and cosine: against MPFR asked
// directly (mpfr_set_ld and mpfr_get_ld, a route of its own), the fast
// logarithm's own claims (what it decides is the correct rounding, and it
// decides nearly everything), and the software type giving the FPU's bits.

#include <gtest/gtest.h>

#include "common/CorrectMath.h"
#include "tests/common/SameBits.h"
// clang-format off
#include <cstdint>
#include <mpfr.h>
// clang-format on

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

using common::BitsOf;
using common::ExtendedFromBits;
using common::LogCorrectlyRounded;
using common::PowerOfTenCorrectlyRounded;
using common::SinCosCorrectlyRounded;
using common::SoftExtended;
using common::TryFastLog;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr long kScale = 10;  // the sanitizers slow every operation down
#else
constexpr long kScale = 1;
#endif

long double MpfrLogOf(long double x) {
  mpfr_t v;
  mpfr_init2(v, 64);
  mpfr_set_ld(v, x, MPFR_RNDN);
  mpfr_log(v, v, MPFR_RNDN);
  const long double result = mpfr_get_ld(v, MPFR_RNDN);
  mpfr_clear(v);
  return result;
}

SoftExtended ToSoft(long double x) {
  return ExtendedFromBits<SoftExtended>(BitsOf(x));
}

// Positive arguments of every size: the whole exponent range, subnormals,
// and the neighbourhood of 1 where the logarithm is small.
long double RandomArgument(std::mt19937_64& random) {
  const std::uint64_t significand = random() | (std::uint64_t{1} << 63);
  switch (random() % 4) {
    case 0:
      return std::ldexp(static_cast<long double>(significand),
                        static_cast<int>(random() % 32700) - 16445);
    case 1:
      return 1 + std::ldexp(static_cast<long double>(significand),
                            -64 - static_cast<int>(random() % 60)) *
                     ((random() & 1) ? 1 : -1);
    default:
      return std::ldexp(static_cast<long double>(significand),
                        static_cast<int>(random() % 80) - 103);
  }
}

TEST(CorrectLog, IsTheCorrectRoundingAndMostlyFast) {
  std::mt19937_64 random(11);
  long undecided = 0;
  long wrong = 0;
  long soft_differs = 0;
  const long count = 300000 / kScale;
  for (long i = 0; i < count; ++i) {
    const long double x = RandomArgument(random);
    const long double expected = MpfrLogOf(x);
    long double fast = 0;
    if (!TryFastLog(x, fast)) {
      ++undecided;
    } else if (!SameBits(fast, expected) && wrong++ == 0) {
      ADD_FAILURE() << "fast ln of " << static_cast<double>(x);
    }
    if (i % 8 == 0 && !SameBits(LogCorrectlyRounded(ToSoft(x)), expected)) {
      ++soft_differs;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(soft_differs, 0);
  EXPECT_LT(undecided, count / 100) << "the error bound or the evaluation got worse";
  std::printf("fast ln left %ld of %ld arguments to MPFR\n", undecided, count);
}

// Arguments where an evaluation goes wrong first: the ends of the range,
// the reduction's boundaries (sqrt 2, the nodes j/256 and midway between),
// exact powers of two and the neighbours of 1.
TEST(CorrectLog, EdgeArguments) {
  const long double kArguments[] = {
      1.0L + 0x1p-63L,
      1.0L - 0x1p-64L,
      1.0L + 0x1p-62L,
      2.0L,
      0.5L,
      0x1p-16445L,
      0x1p-16382L,
      LDBL_MAX,
      LDBL_TRUE_MIN * 3,
      1.4142135623730950488L,
      0.70710678118654752440L,
      181.0L / 256,
      (181.5L) / 256,
      362.0L / 256,
      257.0L / 256,
      255.5L / 256,
      0x1p16383L,
      10.0L,
      0.1L,
      2.718281828459045235360287L,
  };
  for (long double x : kArguments) {
    EXPECT_TRUE(SameBits(LogCorrectlyRounded(x), MpfrLogOf(x))) << static_cast<double>(x);
    EXPECT_TRUE(SameBits(LogCorrectlyRounded(ToSoft(x)), MpfrLogOf(x))) << static_cast<double>(x);
  }
  struct Special {
    long double in;
    long double out;
    const char* why;
  };
  const Special kSpecials[] = {
      {1.0L, 0.0L, "ln 1 is +0, though the fast test cannot decide it"},
      {0.0L, -INFINITY, "ln 0"},
      {-0.0L, -INFINITY, "ln -0"},
      {INFINITY, INFINITY, "ln infinity"},
      {-1.0L, NAN, "negative"},
      {-INFINITY, NAN, "negative infinity"},
      {NAN, NAN, "NaN"},
  };
  for (const Special& c : kSpecials) {
    EXPECT_TRUE(SameBits(LogCorrectlyRounded(c.in), c.out)) << c.why;
    EXPECT_TRUE(SameBits(LogCorrectlyRounded(ToSoft(c.in)), c.out)) << c.why;
  }
}

// Large arguments need an exact reduction by pi/2, which MPFR does.
TEST(CorrectSinCos, MatchesMpfrAtLargeArguments) {
  std::mt19937_64 random(12);
  mpfr_t v, s, c;
  mpfr_inits2(64, v, s, c, static_cast<mpfr_ptr>(nullptr));
  for (long i = 0; i < 5000 / kScale; ++i) {
    const long double x = std::ldexp(static_cast<long double>(random() | (std::uint64_t{1} << 63)),
                                     static_cast<int>(random() % 16000) - 53) *
                          ((random() & 1) ? 1 : -1);
    mpfr_set_ld(v, x, MPFR_RNDN);
    mpfr_sin_cos(s, c, v, MPFR_RNDN);
    long double sine = 0, cosine = 0;
    SinCosCorrectlyRounded(x, sine, cosine);
    ASSERT_TRUE(SameBits(sine, mpfr_get_ld(s, MPFR_RNDN))) << static_cast<double>(x);
    ASSERT_TRUE(SameBits(cosine, mpfr_get_ld(c, MPFR_RNDN))) << static_cast<double>(x);
    SoftExtended soft_sine, soft_cosine;
    SinCosCorrectlyRounded(ToSoft(x), soft_sine, soft_cosine);
    ASSERT_TRUE(SameBits(soft_sine, sine) && SameBits(soft_cosine, cosine));
  }
  mpfr_clears(v, s, c, static_cast<mpfr_ptr>(nullptr));
  long double sine = 0, cosine = 0;
  SinCosCorrectlyRounded(static_cast<long double>(INFINITY), sine, cosine);
  EXPECT_TRUE(std::isnan(sine) && std::isnan(cosine));
}

}  // namespace

namespace {

// 10^k: MPFR's own rounding to long double, the same bits from the software
// type, the exact integer where 64 bits hold it, and 10^-2 the correctly
// rounded quotient 1/100 (powl gives one unit in the last place more).
TEST(PowerOfTen, IsTheCorrectRoundingOnBothTypes) {
  long double exact = 1;
  for (int k = -4000; k <= 4000; k += (k >= -90 && k < 90) ? 1 : 97) {
    const long double power = PowerOfTenCorrectlyRounded<long double>(k);
    mpfr_t v;
    mpfr_init2(v, 64);
    mpfr_set_ui(v, 10, MPFR_RNDN);
    mpfr_pow_si(v, v, k, MPFR_RNDN);
    EXPECT_TRUE(SameBits(power, mpfr_get_ld(v, MPFR_RNDN))) << k;
    mpfr_clear(v);
    EXPECT_TRUE(SameBits(PowerOfTenCorrectlyRounded<SoftExtended>(k), power)) << k;
    if (k >= 0 && k <= 19) {
      EXPECT_TRUE(SameBits(power, exact)) << k;
      exact *= 10;
    }
  }
  volatile long double hundred = 100;
  EXPECT_TRUE(SameBits(PowerOfTenCorrectlyRounded<long double>(-2), 1 / hundred));
}

}  // namespace
