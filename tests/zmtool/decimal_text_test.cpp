// The texts dump writes: each must read back, through the raw-file number
// reading and the rounding of its form, into exactly the stored value, and
// be no longer than needed.

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "common/NumberSyntax.h"
#include "zmtool/DecimalText.h"

using common::ExtendedToReal6;
using common::ParsedReal;
using common::ParseReal;
using common::Real6;
using common::Real6ToExtended;
using common::RoundToInt;

namespace {

// Digits of the mantissa without leading and trailing zeros.
int SignificantDigits(const std::string& text) {
  std::string digits;
  for (char c : text.substr(0, text.find('e'))) {
    if (c >= '0' && c <= '9') digits += c;
  }
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 0;
  return static_cast<int>(digits.find_last_not_of('0') - first + 1);
}

float ReadAsSingle(const std::string& text) {
  const ParsedReal parsed = ParseReal(text);
  EXPECT_EQ(parsed.error_position, 0) << text;
  return static_cast<float>(parsed.value);
}

TEST(DecimalText, KnownValues) {
  struct Case {
    float value;
    const char* text;
  };
  const Case singles[] = {
      {0.0f, "0"},           {-0.0f, "-0"},
      {47.3769f, "47.3769"}, {-70.6693f, "-70.6693"},
      {0.1f, "0.1"},         {1e-45f, "1e-45"},
      {3e38f, "3e38"},       {120.0f, "120"},
      {1e-5f, "0.00001"},    {123456790.0f, "123456790"},
  };
  for (const Case& c : singles) EXPECT_EQ(SingleText(c.value), c.text);
  struct Real6Case {
    Real6 value;
    const char* text;
  };
  const Real6Case reals[] = {
      {{0x8E, 0, 0, 0, 0xA0, 0x8C}, "-9000"},
      {{0x87, 0, 0, 0, 0, 0x34}, "90"},
      {{0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}, "0.1"},
      {{0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "0"},  // exponent 0 is zero whatever follows
  };
  for (const Real6Case& c : reals) EXPECT_EQ(Real6Text(c.value), c.text);
}

// Every 16-bit field: the text is the field's hundredths written out, and
// it converts back to the same field.
TEST(DecimalText, EveryZm0FieldIsItsHundredths) {
  for (int field = -32768; field <= 32767; ++field) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "%s%d.%02d", field < 0 ? "-" : "",
                  std::abs(field) / 100, std::abs(field) % 100);
    std::string canonical = expected;
    while (canonical.back() == '0') canonical.pop_back();
    if (canonical.back() == '.') canonical.pop_back();
    if (canonical == "-0") canonical = "0";
    ASSERT_EQ(HundredthsText(field), canonical);
    Real6 stored{};
    ASSERT_TRUE(ExtendedToReal6(ParseReal(canonical).value, stored));
    ASSERT_EQ(RoundToInt(Real6ToExtended(stored) * 100), field);
  }
}

// Random singles over the whole range: the text reads back to the same bits,
// with no more digits than the shortest correctly rounded form needs.
TEST(DecimalText, SinglesReadBackAndStayShort) {
  std::mt19937 random(11);
  for (int i = 0; i < 200000; ++i) {
    const float value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    if (!std::isfinite(value)) continue;
    const std::string text = SingleText(value);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(ReadAsSingle(text)), std::bit_cast<std::uint32_t>(value))
        << text;
    char shortest[64];
    const auto end = std::to_chars(shortest, shortest + sizeof shortest, value).ptr;
    ASSERT_LE(SignificantDigits(text), SignificantDigits(std::string(shortest, end)) + 1) << text;
  }
}

// Around each power of ten the leading digit's place is decided by the
// scaling powers themselves: the singles next to 10^k and the six-byte
// reals nearest to it read back and stay as short as they can be.
TEST(DecimalText, NextToPowersOfTen) {
  for (int k = -38; k <= 38; ++k) {
    const std::string power = "1e" + std::to_string(k);
    Real6 value{};
    ASSERT_TRUE(ExtendedToReal6(ParseReal(power).value, value));
    for (int step : {-1, 0, 1}) {
      Real6 near = value;
      near[1] = static_cast<std::uint8_t>(near[1] + step);  // the lowest fraction byte
      const std::string text = Real6Text(near);
      Real6 back{};
      ASSERT_TRUE(ExtendedToReal6(ParseReal(text).value, back)) << text;
      ASSERT_EQ(back, near) << text;
      ASSERT_LE(SignificantDigits(text), step == 0 ? 1 : 14) << text;
    }
    if (k == -38) continue;  // 1e-38 is no normal single
    const float nearest = std::stof(power);
    for (float single :
         {std::nextafter(nearest, 0.0f), nearest, std::nextafter(nearest, INFINITY)}) {
      const std::string text = SingleText(single);
      ASSERT_EQ(std::bit_cast<std::uint32_t>(ReadAsSingle(text)),
                std::bit_cast<std::uint32_t>(single))
          << text;
      char shortest[64];
      const auto end = std::to_chars(shortest, shortest + sizeof shortest, single).ptr;
      ASSERT_LE(SignificantDigits(text), SignificantDigits(std::string(shortest, end)) + 1) << text;
    }
  }
}

TEST(DecimalText, Real6ReadBack) {
  std::mt19937_64 random(13);
  for (int i = 0; i < 200000; ++i) {
    Real6 value;
    for (auto& b : value) b = static_cast<std::uint8_t>(random());
    if (value[0] == 0) continue;
    // Half of them map-sized; far from 1 the reading's rounded powers of ten
    // may call for a digit more.
    const bool map_sized = i % 2 == 0;
    if (map_sized) value[0] = static_cast<std::uint8_t>(0x70 + value[0] % 32);
    const std::string text = Real6Text(value);
    Real6 back{};
    ASSERT_TRUE(ExtendedToReal6(ParseReal(text).value, back)) << text;
    ASSERT_EQ(back, value) << text;
    if (map_sized) {
      ASSERT_LE(SignificantDigits(text), 14) << text;
    }
  }
}

}  // namespace
