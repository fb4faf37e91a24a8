#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "common/NumberSyntax.h"
#include "tests/common/SameBits.h"

using common::BitsOf;
using common::ExtendedBits;
using common::ExtendedFromBits;
using common::FormatInt;
using common::FormatReal;
using common::ParsedInt;
using common::ParsedReal;
using common::ParsedRealOf;
using common::ParseInt;
using common::ParseReal;
using common::RoundToInt;
using common::SoftExtended;

namespace {

struct RealCase {
  const char* text;
  long double value;
  int position;
};

TEST(ParseReal, SyntaxAndErrorPositions) {
  // clang-format off
  const RealCase kCases[] = {
      {"  -12.5", -12.5L, 0},
      {"12.5 ", 0, 5},        // a trailing blank is a character that does not fit
      {"", 0, 1},
      {"   ", 0, 4},
      {"+", 0, 2},
      {".", 0, 0},            // a lone point is accepted
      {".5", 0.5L, 0},
      {"5.", 5, 0},
      {"1e5", 100000, 0},
      {"1E+05", 100000, 0},
      {"1,5", 0, 2},
      {"\t1", 0, 1},          // only blanks are skipped
      {"1e5000", 0, 7},       // exponent out of range
      {"1e", 0, 3},
      {"1e+", 0, 4},
      {"1ex", 0, 3},
      {"1e$10", 1e16L, 0},    // the exponent uses the integer syntax
      {"2.5e-1", 0.25L, 0},
      {"47.3769", 47.3769L, 0},
      {"-", 0, 2},
      {"8.5417x", 0, 7},
      {"1e4998", 0, 6},       // too large for the extended format
  };
  // clang-format on
  for (const RealCase& c : kCases) {
    const ParsedReal r = ParseReal(c.text);
    EXPECT_EQ(r.error_position, c.position) << '"' << c.text << '"';
    EXPECT_EQ(r.value, c.value) << '"' << c.text << '"';
  }
}

// The exact bits of an extended value, for failure messages.
std::string Bits(long double x) {
  char text[64];
  std::snprintf(text, sizeof text, "%La", x);
  return text;
}

// The digits are gathered into one integer, every step rounded, and scaled
// by 10^|k| built as the exact 10^(|k| mod 8) times the extended values
// nearest to 10^8, 10^16, 10^32, ... for the set bits of |k| div 8, every
// product rounded. Those roundings reach the files, so the expected values
// below were worked out apart from this code, in exact rational arithmetic
// rounded to 64 bits at each of those steps, and checked against the
// correctly rounded value named in the reason.
struct ScalingCase {
  const char* text;
  long double value;
  const char* why;
};

TEST(ParseReal, StepwiseScalingGivesThesePinnedValues) {
  // clang-format off
  const ScalingCase kCases[] = {
      {"0.1", 0xc.ccccccccccccccdp-7L,
       "one division by an exact power of ten: the nearest value"},
      {"-0.000123", -0x8.0f98fa376922d95p-16L,
       "10^6 is exact: the nearest value"},
      {"1e33", 0xc.5371912364ce306p+106L,
       "10 times the rounded 10^32, rounded again: one unit above the nearest"},
      {"1e-392", 0xd.f82365c497b5452p-1306L,
       "10^392 from the rounded 10^8, 10^128 and 10^256, then a division: two units below"},
      {"123456789012345678901234567890", 0xc.77487fb61b9f076p+93L,
       "gathering past 64 bits rounds at every digit: one unit below the nearest"},
      {"1.23456789012345678901e-300", 0xd.3a7f0e0f448418ep-1000L,
       "21 gathered digits over 10^320 from 10^64 and 10^256: one unit below"},
      {"7.123456789012345678e-237", 0xb.98b500bdedcbb4bp-788L,
       "19 digits, exactly gathered, over 10^255: one unit above"},
      {"9.87654321e200", 0xc.e725756f85c054bp+664L,
       "10^192 from 10^64 and 10^128 happens to give the nearest value"},
      {"4.e4096", 0xc.46052028a20979bp+13605L,
       "|k| of exactly 4096 uses the nearest 10^4096 alone"},
      {"4e-4096", 0xa.6dd04c8d2ce9fdep-13608L,
       "and divides by it alone"},
      {"1e4932", 0xd.72cb2a95c7ef6cdp+16380L,
       "beyond 4096 the largest power comes first, then 10^836: fits just"},
  };
  // clang-format on
  for (const ScalingCase& c : kCases) {
    const ParsedReal r = ParseReal(c.text);
    EXPECT_EQ(r.error_position, 0) << c.text;
    EXPECT_EQ(r.value, c.value) << c.text << " gave " << Bits(r.value) << ": " << c.why;
  }
}

TEST(ParseReal, DiffersFromCorrectRoundingWhereTheStepsRound) {
  // Found by search: the stepwise scaling is one unit off in the last place.
  int differences = 0;
  for (int e = -300; e <= 300; e += 7) {
    const std::string text = "7.123456789012345678e" + std::to_string(e);
    if (ParseReal(text).value != std::strtold(text.c_str(), nullptr)) ++differences;
  }
  EXPECT_GT(differences, 0) << "the conversion must not be the C library's";
}

// Plain decimals take a shorter road than texts with an exponent; "E0"
// sends the same number down the general one, and the bits must agree, on
// the edges of the short road (19 and 20 digits, signs, blanks, a bare
// point) and on random digit runs.
TEST(ParseReal, PlainDecimalsMatchTheGeneralRoad) {
  const char* const kTexts[] = {"0",
                                "-0",
                                "+7",
                                "   12.5",
                                "1.",
                                ".5",
                                "-.000001",
                                "9999999999999999999",
                                "18446744073709551615",
                                "0.0000000000000000001",
                                "1.234567890123456789",
                                "-123456789.0123456789",
                                "80.0132753491",
                                "000000000000000000001"};
  for (const char* text : kTexts) {
    const ParsedReal plain = ParseReal(text);
    const ParsedReal general = ParseReal(std::string(text) + "E0");
    EXPECT_EQ(plain.error_position, 0) << text;
    EXPECT_EQ(std::signbit(plain.value), std::signbit(general.value)) << text;
    EXPECT_EQ(plain.value, general.value) << text;
  }
  std::srand(15);
  for (int i = 0; i < 200000; ++i) {
    std::string text = (std::rand() & 1) ? "-" : "";
    const int length = 1 + std::rand() % 21;
    const int point = std::rand() % (length + 1);
    for (int j = 0; j < length; ++j) {
      if (j == point) text += '.';
      text += static_cast<char>('0' + std::rand() % 10);
    }
    ASSERT_EQ(ParseReal(text).value, ParseReal(text + "e0").value) << text;
  }
}

TEST(ParseReal, ExtremeExponents) {
  EXPECT_EQ(ParseReal("1e4933").error_position, 6) << "too large for the extended format";
  EXPECT_EQ(ParseReal("1e-4998").value, 0);  // underflows quietly
  EXPECT_EQ(ParseReal("1e-4998").error_position, 0);
  EXPECT_GT(ParseReal("1e-4940").value, 0);  // subnormal, not an error
}

struct IntCase {
  const char* text;
  std::int32_t value;
  int position;
};

TEST(ParseInt, SyntaxAndErrorPositions) {
  // clang-format off
  const IntCase kCases[] = {
      {" 42", 42, 0},
      {"42 ", 0, 3},
      {"$FF", 255, 0},
      {"-$10", -16, 0},
      {"$FFFFFFFF", -1, 0},
      {"$80000000", INT32_MIN, 0},
      {"-$80000000", INT32_MIN, 0},
      {"$100000000", 0, 10},  // a set bit would be pushed out
      {"$", 0, 2},
      {"$G", 0, 2},
      {"2147483647", 2147483647, 0},
      {"2147483648", 0, 10},
      {"-", 0, 2},
      {"12a", 0, 3},
      {"", 0, 1},
      {"  ", 0, 3},
      {"+7", 7, 0},
      {"1.5", 0, 2},
  };
  // clang-format on
  for (const IntCase& c : kCases) {
    const ParsedInt r = ParseInt(c.text);
    EXPECT_EQ(r.error_position, c.position) << '"' << c.text << '"';
    EXPECT_EQ(r.value, c.value) << '"' << c.text << '"';
  }
}

TEST(RoundToInt, TiesGoToEven) {
  EXPECT_EQ(RoundToInt(2.5L), 2);
  EXPECT_EQ(RoundToInt(3.5L), 4);
  EXPECT_EQ(RoundToInt(-2.5L), -2);
  EXPECT_EQ(RoundToInt(0.5L), 0);
  EXPECT_EQ(RoundToInt(1.5L), 2);
  EXPECT_EQ(RoundToInt(-0.5L), 0);
  EXPECT_EQ(RoundToInt(4512.5L), 4512);
  EXPECT_EQ(RoundToInt(4537.5L), 4538);
  EXPECT_EQ(RoundToInt(1e30L), INT32_MAX) << "held at the range end, no undefined conversion";
  EXPECT_EQ(RoundToInt(-1e30L), INT32_MIN);
}

struct FormatCase {
  long double value;
  const char* text;
};

TEST(FormatReal, FixedPointAtWidth15With5Decimals) {
  // clang-format off
  const FormatCase kCases[] = {
      {12.3456789L, "       12.34568"},
      {0.015625L,   "        0.01563"},  // half away from zero on the decimal form
      {0.999999L,   "        1.00000"},  // the carry makes a new first digit
      {-90.0L,      "      -90.00000"},
      {9000.0L,     "     9000.00000"},
      {-0.000001L,  "       -0.00000"},  // small negative values keep their sign
      {0.000006L,   "        0.00001"},  // no digit kept, the next one rounds up
      {0.000004L,   "        0.00000"},
      {1e-30L,      "        0.00000"},
      {0.0L,        "        0.00000"},
      {1e20L,       "100000000000000000000.00000"},
      {1e36L,       " 1.00000000000000000E+0036"},
      {-1.5e100L,   "-1.50000000000000000E+0100"},
      {47.3769L,    "       47.37690"},
      {123456789012345678.9L, "123456789012345679.00000"},
  };
  // clang-format on
  for (const FormatCase& c : kCases) {
    EXPECT_EQ(FormatReal(c.value, 15, 5), c.text) << static_cast<double>(c.value);
  }
  EXPECT_EQ(FormatReal(2.5L, 0, 0), "3") << "no point without decimals; half goes away";
}

TEST(FormatInt, WidthsAndSigns) {
  EXPECT_EQ(FormatInt(0, 0), "0");
  EXPECT_EQ(FormatInt(-5, 3), " -5");
  EXPECT_EQ(FormatInt(12345, 3), "12345");
  EXPECT_EQ(FormatInt(4294967295LL, 0), "4294967295");
  EXPECT_EQ(FormatInt(INT64_MIN, 0), "-9223372036854775808");
}

// The software type must read, round and print every number as the x87
// does: the same bits, the same integer, the same text.
SoftExtended SoftOf(long double x) {
  return ExtendedFromBits<SoftExtended>(BitsOf(x));
}

std::string RandomNumberText(std::mt19937_64& random) {
  static const char* const kSigns[] = {"", "-", "+", " "};
  std::string text = kSigns[random() % 4];
  const int digits = static_cast<int>(random() % 26) + 1;
  const int point = static_cast<int>(random() % (digits + 2)) - 1;  // -1: no point
  for (int i = 0; i < digits; ++i) {
    if (i == point) text += '.';
    text += static_cast<char>('0' + random() % 10);
  }
  if (random() % 3 == 0) {
    const int range = random() % 4 == 0 ? 9999 : 60;
    text += 'E' + std::to_string(static_cast<int>(random() % (2 * range + 1)) - range);
  }
  if (random() % 50 == 0) text += 'x';  // an error position to agree on
  return text;
}

TEST(SoftwareType, ParsesToTheSameBits) {
  std::mt19937_64 random(21);
  for (int i = 0; i < 200000; ++i) {
    const std::string text = RandomNumberText(random);
    const ParsedRealOf<long double> native = ParseReal<long double>(text);
    const ParsedRealOf<SoftExtended> soft = ParseReal<SoftExtended>(text);
    ASSERT_EQ(native.error_position, soft.error_position) << text;
    ASSERT_TRUE(SameBits(native.value, soft.value)) << text;
  }
}

TEST(SoftwareType, RoundsToTheSameInteger) {
  std::mt19937_64 random(22);
  const long double kEdges[] = {0.5L,    -0.5L,    2.5L,  -3.5L,    2147483647.5L, -2147483648.5L,
                                0x1p62L, -0x1p62L, 1e30L, INFINITY, -INFINITY,     NAN};
  for (long double x : kEdges) EXPECT_EQ(RoundToInt(x), RoundToInt(SoftOf(x))) << x;
  for (int i = 0; i < 200000; ++i) {
    // Halves and their neighbours across the whole int32 range.
    const auto whole = static_cast<std::int32_t>(random());
    const long double x = static_cast<long double>(whole) + 0.5L +
                          static_cast<long double>(static_cast<int>(random() % 3) - 1) * 0x1p-32L;
    ASSERT_EQ(RoundToInt(x), RoundToInt(SoftOf(x))) << static_cast<double>(x);
  }
}

TEST(SoftwareType, FormatsTheSameText) {
  std::mt19937_64 random(23);
  // Exact ties at the 18th significant digit, large and small magnitudes.
  const long double kEdges[] = {1000000000000000005.0L,
                                1000000000000000015.0L,
                                2.5L,
                                0.0L,
                                -0.0L,
                                1e36L,
                                1e-40L,
                                0x1p-16445L,
                                1e4000L,
                                INFINITY,
                                NAN};
  for (long double x : kEdges) {
    EXPECT_EQ(FormatReal(x, 15, 5), FormatReal(SoftOf(x), 15, 5)) << static_cast<double>(x);
    EXPECT_EQ(FormatReal(x, 0, 0), FormatReal(SoftOf(x), 0, 0)) << static_cast<double>(x);
  }
  for (int i = 0; i < 20000; ++i) {
    const ExtendedBits bits{random() % 2 == 0, static_cast<int>(16383 + random() % 241) - 120,
                            random() | (std::uint64_t{1} << 63)};
    const long double x = ExtendedFromBits<long double>(bits);
    const int decimals = static_cast<int>(random() % 12);
    ASSERT_EQ(FormatReal(x, 15, decimals), FormatReal(SoftOf(x), 15, decimals))
        << static_cast<double>(x);
  }
}

}  // namespace
