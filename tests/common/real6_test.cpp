/*
 * Checks the conversion between long double and the six-byte real, whose byte 0 is the exponent
 * biased by 129 (0 meaning zero) and whose bytes 1 to 5 hold the 39 fraction bits below an implied
 * leading one, lowest byte first, with the sign as the top bit of byte 5. A table pins worked
 * encodings and their rounding. Other tests read rounded values back, check refusals and
 * round-trip random byte patterns.
 */
#include "common/Real6.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using common::ExtendedToReal6;
using common::Real6;
using common::Real6ToExtended;

namespace {

// One worked encoding: the input, the six bytes expected and the reason shown on failure.
struct Real6Case {
  long double in;
  Real6 out;
  const char* why;
};

// clang-format off
const Real6Case kCases[] = {
    {1.0L, {0x81, 0, 0, 0, 0, 0}, "exponent bias is 129"},
    {-1.0L, {0x81, 0, 0, 0, 0, 0x80}, "sign is the top bit of byte 5"},
    {0.5L, {0x80, 0, 0, 0, 0, 0}, "power of two below one"},
    {100.0L, {0x87, 0, 0, 0, 0, 0x48}, "fraction bits in the top byte"},
    {9000.0L, {0x8E, 0, 0, 0, 0xA0, 0x0C}, "bounding box start value"},
    {-9000.0L, {0x8E, 0, 0, 0, 0xA0, 0x8C}, "negative bounding box start value"},
    {0.1L, {0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}, "first dropped bit 1 rounds up"},
    {std::numbers::pi_v<long double> / 4, {0x80, 0x21, 0xA2, 0xDA, 0x0F, 0x49}, "pi/4"},
    {1.0L + 0x1p-40L, {0x81, 1, 0, 0, 0, 0}, "a tie rounds away from zero"},
    {-(1.0L + 0x1p-40L), {0x81, 1, 0, 0, 0, 0x80}, "a negative tie rounds away from zero"},
    {1.0L + 0x1p-40L - 0x1p-63L, {0x81, 0, 0, 0, 0, 0}, "just below a tie rounds down"},
    {0x1p-128L, {1, 0, 0, 0, 0, 0}, "smallest magnitude"},
    {0x1p-128L * (1 - 0x1p-41L), {0, 0, 0, 0, 0, 0}, "zero test comes before rounding"},
    {0x1p-129L, {0, 0, 0, 0, 0, 0}, "below 2^-128 becomes zero"},
    {-0.0L, {0, 0, 0, 0, 0, 0}, "no negative zero"},
    {0x1p-16400L, {0, 0, 0, 0, 0, 0}, "an extended subnormal becomes zero"},
    {(2 - 0x1p-39L) * 0x1p126L, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, "largest value"},
    {(2 - 0x1p-41L) * 0x1p125L, {0xFF, 0, 0, 0, 0, 0}, "all-ones significand carries into the exponent"},
};
// clang-format on

TEST(Real6, EncodesWorkedValues) {
  for (const Real6Case& c : kCases) {
    // Nine in every byte, so any byte the conversion fails to write shows as a mismatch.
    Real6 out{9, 9, 9, 9, 9, 9};
    ASSERT_TRUE(ExtendedToReal6(c.in, out)) << c.why;
    EXPECT_EQ(out, c.out) << c.why;
  }
}

TEST(Real6, ReadsBackWhatWasRounded) {
  Real6 r{};
  ASSERT_TRUE(ExtendedToReal6(0.1L, r));
  EXPECT_EQ(Real6ToExtended(r), 0x1.999999999ap-4L) << "0.1 rounded to 40 bits";
  ASSERT_TRUE(ExtendedToReal6(std::numbers::pi_v<long double> / 4, r));
  // The pi/4 bytes give the 40-bit significand 0xC90FDAA221 = 863554413089 with exponent byte
  // 0x80, so the value read back is that integer over 2^40.
  EXPECT_EQ(Real6ToExtended(r), 863554413089.0L / 0x1p40L);
  ASSERT_TRUE(ExtendedToReal6(1.0L + 0x1p-40L, r));
  // 2^-40 is half the last step of a significand near 1, so the tie goes up to 1 + 2^-39, the one
  // set bit in byte 1.
  EXPECT_EQ(Real6ToExtended(r), 1.0L + 0x1p-39L);
}

TEST(Real6, RefusesMagnitudesWithoutASixByteForm) {
  const long double kTooLarge[] = {
      (2 - 0x1p-41L) * 0x1p126L,  // rounding carries past exponent byte 255
      0x1p127L,
      -0x1p127L,
      INFINITY,
      NAN,
  };
  for (long double x : kTooLarge) {
    Real6 out{7, 7, 7, 7, 7, 7};
    EXPECT_FALSE(ExtendedToReal6(x, out)) << static_cast<double>(x);
    EXPECT_EQ(out, (Real6{7, 7, 7, 7, 7, 7})) << "nothing is written for it";
  }
}

TEST(Real6, ExponentByteZeroReadsAsZero) {
  // Byte 5 here has its sign bit set, yet the value is a positive zero.
  EXPECT_EQ(Real6ToExtended(Real6{0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), 0.0L);
  EXPECT_FALSE(std::signbit(Real6ToExtended(Real6{0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})));
}

TEST(Real6, RoundTripsEveryShapeOfValue) {
  // Writing a value read from six bytes gives back the same bytes.
  std::uint64_t seed = 12345;
  for (int i = 0; i < 100000; ++i) {
    // A 64-bit linear congruential step; the bytes come from bits 8 to 55 because the lowest bits
    // of such a generator repeat with short periods.
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    Real6 r;
    for (int b = 0; b < 6; ++b) r[b] = static_cast<std::uint8_t>(seed >> (8 * b + 8));
    // Every pattern with exponent byte 0 reads as zero and writes back as six zero bytes, so such
    // patterns are made all zero first.
    if (r[0] == 0) r = Real6{};
    Real6 back{};
    ASSERT_TRUE(ExtendedToReal6(Real6ToExtended(r), back));
    ASSERT_EQ(back, r);
  }
}

}  // namespace
