// The fast extended sine and cosine (and the six-byte rounding done in
// place) against independent references: MPFR for the true value, the C
// library's sinl/cosl, and six-byte roundings worked out by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "common/Real6.h"
#include "mapdata/ExtendedMath.h"
#include "tests/mapdata/MpfrReference.h"

using common::RoundToReal6Precision;
using mapdata::LogExtended;
using mapdata::SinCosExtended;
using mapdata::SineCosine;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr long kScale = 10;  // the sanitizers slow every operation down
#else
constexpr long kScale = 1;
#endif

// The same against another extended value; the difference of two close
// extended values is exact.
double UlpError(long double value, long double reference) {
  if (reference == 0) return value == 0 ? 0.0 : 1e30;
  return static_cast<double>(
      std::fabs((value - reference) / std::ldexp(1.0L, std::ilogb(reference) - 63)));
}

struct Range {
  long double low, high;
  const char* why;
};

// Where the converter takes sines and cosines: t from just below 0 to just
// above pi/2, latitudes in radians, longitudes to about 330 degrees.
const Range kRanges[] = {
    {-0.01L, 1.58L, "t"},
    {-1.5708L, 1.5708L, "latitude in radians"},
    {-5.8L, 5.8L, "longitude in radians"},
    {-1000.0L, 1000.0L, "the whole fast range"},
    {-1e-6L, 1e-6L, "tiny arguments"},
};

long double Uniform(std::mt19937_64& random, const Range& range) {
  std::uniform_real_distribution<double> coarse(static_cast<double>(range.low),
                                                static_cast<double>(range.high));
  std::uniform_real_distribution<double> fine(-1.0, 1.0);
  // A double and a nudge below its last bit: a full 64-bit significand.
  const long double x = coarse(random);
  return x + x * 0x1p-54L * fine(random);
}

TEST(ExtendedMath, WithinOneUlpOfTheTrueValue) {
  std::mt19937_64 random(1);
  for (const Range& range : kRanges) {
    double worst_sine = 0, worst_cosine = 0;
    for (long i = 0; i < 100000 / kScale; ++i) {
      const long double x = Uniform(random, range);
      const SineCosine sc = SinCosExtended(x);
      const TrueSinCos truth(x);
      worst_sine = std::max(worst_sine, truth.sine.UlpError(sc.sine));
      worst_cosine = std::max(worst_cosine, truth.cosine.UlpError(sc.cosine));
    }
    EXPECT_LT(worst_sine, 0.8) << range.why;
    EXPECT_LT(worst_cosine, 0.8) << range.why;
  }
}

// Next to multiples of pi/2 the result is tiny and every bit of the
// reduction shows.
TEST(ExtendedMath, NearMultiplesOfHalfPi) {
  const long double half_pi = 1.57079632679489661923132169163975144L;
  for (int k = -4; k <= 4; ++k) {
    for (int step = -2000; step <= 2000; ++step) {
      const long double x = k * half_pi + step * 0x1p-62L * (k == 0 ? 1 : std::abs(k));
      const SineCosine sc = SinCosExtended(x);
      const TrueSinCos truth(x);
      ASSERT_LT(truth.sine.UlpError(sc.sine), 0.8) << "sin " << k << " " << step;
      ASSERT_LT(truth.cosine.UlpError(sc.cosine), 0.8) << "cos " << k << " " << step;
    }
  }
}

// The C library's own functions are off by up to about 1.4 units beyond
// pi/4, so the two may differ by up to 2 units but never by more.
TEST(ExtendedMath, AgreesWithTheCLibrary) {
  std::mt19937_64 random(2);
  for (const Range& range : kRanges) {
    double worst = 0;
    for (long i = 0; i < 500000 / kScale; ++i) {
      const long double x = Uniform(random, range);
      const SineCosine sc = SinCosExtended(x);
      worst = std::max(worst, UlpError(sc.sine, sinl(x)));
      worst = std::max(worst, UlpError(sc.cosine, cosl(x)));
    }
    EXPECT_LE(worst, 2.0) << range.why;
  }
}

// Arguments the converter really meets, with the sine and cosine rounded
// to extended from a 300-bit evaluation. Their bits decide the stored
// tangents and unit vectors, so the routine must give exactly these.
struct PinnedCase {
  long double x;
  long double sine;
  long double cosine;
  const char* why;
};

TEST(ExtendedMath, PinnedValuesAtTheConvertersArguments) {
  // clang-format off
  const PinnedCase kCases[] = {
      {0xc.90fdaa221p-4L, 0xb.504f333f994512ep-4L, 0xb.504f333fa2877dap-4L,
       "t at latitude 0, the six-byte pi/4 just below pi/4: the sine is the smaller"},
      {0xc.90fdaa222p-4L, 0xb.504f333fa495622p-4L, 0xb.504f333f97372e7p-4L,
       "latitude 45 in six-byte radians, just above pi/4: the sine is the larger"},
      {0xc.90fdaa222p-3L, 1.0L, -0x9.73dcb3b399d747fp-43L,
       "longitude 90, just above pi/2: a tiny negative cosine made of the reduction's bits"},
      {-0x9.6cbe3f999p-2L, -0xb.504f333fa079993p-4L, -0xb.504f333f9b52f76p-4L,
       "longitude -135: the third quadrant below zero"},
      {0xb.84e8869f4p-1L, -0xf.fffffffff6c98b2p-5L, 0xd.db3d742c28fe0dcp-4L,
       "longitude 330: four quarter turns reduced"},
      {0x9.5ec32360ep-29L, 0x9.5ec32360dfffddcp-29L, 0xf.ffffffffffff506p-4L,
       "a millionth of a degree: no reduction, the series' first terms"},
  };
  // clang-format on
  for (const PinnedCase& c : kCases) {
    const SineCosine sc = SinCosExtended(c.x);
    EXPECT_EQ(sc.sine, c.sine) << c.why;
    EXPECT_EQ(sc.cosine, c.cosine) << c.why;
  }
}

TEST(ExtendedMath, ExactValuesAndLargeArguments) {
  EXPECT_EQ(SinCosExtended(0.0L).sine, 0.0L);
  EXPECT_EQ(SinCosExtended(0.0L).cosine, 1.0L);
  EXPECT_EQ(SinCosExtended(0x1p-70L).sine, 0x1p-70L);
  EXPECT_EQ(SinCosExtended(0x1p-40L).cosine, 1.0L);
  // Beyond the fast range MPFR reduces exactly: correctly rounded.
  for (long double x : {1000.5L, -4e6L, 1e30L, 0x1p16000L}) {
    const TrueSinCos truth(x);
    EXPECT_LE(truth.sine.UlpError(SinCosExtended(x).sine), 0.5) << x;
    EXPECT_LE(truth.cosine.UlpError(SinCosExtended(x).cosine), 0.5) << x;
  }
}

// Tangents from near 0 to near 10^8: the logarithm of the Mercator
// ordinate, correctly rounded.
TEST(ExtendedMath, LogarithmCorrectlyRounded) {
  std::mt19937_64 random(4);
  std::uniform_real_distribution<double> exponent(-20.0, 20.0);
  double worst = 0;
  for (long i = 0; i < 100000 / kScale; ++i) {
    const long double q = expl(exponent(random));
    if (fabsl(q - 1) < 1e-3L) continue;
    worst = std::max(worst, TrueLog(q).value.UlpError(LogExtended(q)));
  }
  EXPECT_LE(worst, 0.5);
}

// The in-place rounding on values worked out by hand from the six-byte
// layout: 40 significant bits (ulp 2^-39 at 1), ties away from zero, zero
// below 2^-128 before any rounding, no form from 2^127 on.
TEST(Real6Rounding, PinnedValues) {
  const long double kNoForm = -7;  // `rounded` stays untouched
  const struct {
    long double in;
    long double out;
    const char* why;
  } kCases[] = {
      {1.0L, 1.0L, "exact"},
      {0x1.0000000001p0L, 0x1.0000000002p0L, "1 + 2^-40 is a tie: away from zero, not to even"},
      {-0x1.0000000001p0L, -0x1.0000000002p0L, "a negative tie also away from zero"},
      {0x1.0000000000fffffep0L, 1.0L, "just below the tie rounds down"},
      {0x1.ffffffffffp0L, 2.0L, "the carry runs into the exponent"},
      {0.1L, 0x1.999999999ap-4L, "0.1: 1001 repeated, the 40th dropped bit set"},
      {0x1p-128L, 0x1p-128L, "the smallest six-byte magnitude"},
      {0x1.fffffffffffffffep-129L, 0.0L, "below 2^-128 is zero, though it would round up"},
      {-0x1p-140L, 0.0L, "no negative zero"},
      {-0.0L, 0.0L, "no negative zero"},
      {0x1.fffffffffep126L, 0x1.fffffffffep126L, "the largest six-byte magnitude"},
      {0x1.fffffffffefp126L, 0x1.fffffffffep126L, "rounds down to the largest"},
      {0x1.ffffffffffp126L, kNoForm, "rounds up to 2^127"},
      {0x1p127L, kNoForm, "2^127"},
      {INFINITY, kNoForm, "infinity"},
      {NAN, kNoForm, "NaN"},
  };
  for (const auto& c : kCases) {
    long double rounded = kNoForm;
    const bool fits = RoundToReal6Precision(c.in, rounded);
    EXPECT_EQ(fits, c.out != kNoForm) << c.why;
    EXPECT_EQ(rounded, c.out) << c.why;
    EXPECT_FALSE(std::signbit(rounded) && rounded == 0) << c.why;
  }
}

}  // namespace
