// The fast extended sine and cosine (and the six-byte rounding done in
// place) against independent references: quad precision for the true
// value, the C library's sinl/cosl/logl, and the common library's six-byte
// conversions.

#include <gtest/gtest.h>
#include <quadmath.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "common/Real6.h"
#include "gridprep/ExtendedMath.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr long kScale = 10;  // the sanitizers slow every operation down
#else
constexpr long kScale = 1;
#endif

// The error of `value` in units of the last place of an extended result of
// the reference's size.
double UlpError(long double value, __float128 reference) {
  if (reference == 0) return value == 0 ? 0.0 : 1e30;
  int exponent = 0;
  frexpq(reference, &exponent);
  const __float128 ulp = ldexpq(1, exponent - 64);
  return static_cast<double>(fabsq((static_cast<__float128>(value) - reference) / ulp));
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

TEST(ExtendedMath, WithinOneUlpOfQuadPrecision) {
  std::mt19937_64 random(1);
  for (const Range& range : kRanges) {
    double worst_sine = 0, worst_cosine = 0;
    for (long i = 0; i < 100000 / kScale; ++i) {
      const long double x = Uniform(random, range);
      const SineCosine sc = SinCosExtended(x);
      worst_sine = std::max(worst_sine, UlpError(sc.sine, sinq(x)));
      worst_cosine = std::max(worst_cosine, UlpError(sc.cosine, cosq(x)));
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
      ASSERT_LT(UlpError(sc.sine, sinq(x)), 0.8) << "sin " << k << " " << step;
      ASSERT_LT(UlpError(sc.cosine, cosq(x)), 0.8) << "cos " << k << " " << step;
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
  // Beyond the fast range the C library answers.
  for (long double x : {1000.5L, -4e6L, 1e30L}) {
    EXPECT_EQ(SinCosExtended(x).sine, sinl(x));
    EXPECT_EQ(SinCosExtended(x).cosine, cosl(x));
  }
}

// Tangents from near 0 to near 10^8: the logarithm of the Mercator ordinate.
TEST(ExtendedMath, LogarithmWithinOneUlp) {
  std::mt19937_64 random(4);
  std::uniform_real_distribution<double> exponent(-20.0, 20.0);
  double worst = 0;
  for (long i = 0; i < 100000 / kScale; ++i) {
    const long double q = expl(exponent(random));
    if (fabsl(q - 1) < 1e-3L) continue;
    worst = std::max(worst, UlpError(LogExtended(q), logq(q)));
  }
  EXPECT_LT(worst, 1.0);
}

long double FromBits(std::uint64_t significand, unsigned sign_exponent) {
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &significand, 8);
  bytes[8] = static_cast<unsigned char>(sign_exponent & 0xFF);
  bytes[9] = static_cast<unsigned char>(sign_exponent >> 8);
  long double x;
  std::memcpy(&x, bytes, sizeof x);
  return x;
}

// The in-place rounding must give exactly what packing into six bytes and
// unpacking gives, ties, carries, and both ends of the range included.
TEST(Real6Rounding, SameAsPackingAndUnpacking) {
  std::mt19937_64 random(5);
  const std::uint64_t kTop = std::uint64_t{1} << 63;
  const std::uint64_t kSpecial[] = {kTop,
                                    kTop | (std::uint64_t{1} << 23),
                                    kTop | 0x7FFFFF,
                                    ~std::uint64_t{0},
                                    ~std::uint64_t{0} << 23,
                                    kTop | 0xFFFFFF};
  const unsigned kExponents[] = {16383, 16383 - 128, 16383 - 129, 16383 + 126, 16383 + 127, 0, 1};
  for (int i = 0; i < 400000 / kScale; ++i) {
    std::uint64_t significand = random() | kTop;
    unsigned exponent = 16383 - 140 + static_cast<unsigned>(random() % 280);
    if (i % 4 == 0) significand = kSpecial[random() % std::size(kSpecial)];
    if (i % 8 == 1) exponent = kExponents[random() % std::size(kExponents)];
    const long double x = FromBits(significand, exponent | (random() % 2 ? 0x8000 : 0));
    Real6 packed{};
    long double rounded = -1;
    const bool fits = ExtendedToReal6(x, packed);
    ASSERT_EQ(RoundToReal6Precision(x, rounded), fits) << static_cast<double>(x);
    if (fits) {
      ASSERT_EQ(rounded, Real6ToExtended(packed)) << static_cast<double>(x);
    }
  }
}

}  // namespace
