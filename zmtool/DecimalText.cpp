#include "zmtool/DecimalText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "common/CorrectMath.h"
#include "common/NumberSyntax.h"
#include "common/StorageRounding.h"

using common::BitsOf;
using common::Extended;
using common::ExtendedBits;
using common::ExtendedConstant;
using common::ExtendedFromBits;
using common::ExtendedFromDouble;
using common::ExtendedFromInt64;
using common::ExtendedToInt64;
using common::ExtendedToReal6;
using common::kExtendedBias;
using common::Magnitude;
using common::Normalise;
using common::ParsedReal;
using common::ParseReal;
using common::PowerOfTenCorrectlyRounded;
using common::Real6;
using common::Real6ToExtended;
using common::RoundToInt;
using common::RoundToSingle;

namespace {

// Significant digits looked at: more than enough to tell apart any two
// six-byte reals (14 digits) or singles (9).
constexpr int kMaxDigits = 24;
// The integer search goes this far; enough for any single (9 digits) or
// six-byte real (14).
constexpr int kFastDigits = 17;

struct Candidate {
  std::string digits;  // no leading zero
  int exponent;        // power of ten of the first digit
};

// Adds one unit in the last place of the digit string; a carry out of the
// top makes "10...0" with the exponent one higher.
Candidate NextUp(Candidate c) {
  int i = static_cast<int>(c.digits.size()) - 1;
  while (i >= 0 && c.digits[static_cast<std::size_t>(i)] == '9')
    c.digits[static_cast<std::size_t>(i--)] = '0';
  if (i >= 0) {
    ++c.digits[static_cast<std::size_t>(i)];
  } else {
    std::string carried(1, '1');
    carried.append(c.digits, 0, c.digits.size() - 1);
    c.digits = carried;
    ++c.exponent;
  }
  return c;
}

// Takes one unit in the last place away; a borrow that empties the top
// digit shortens the string (100 becomes 99 with the exponent one lower).
Candidate NextDown(Candidate c) {
  int i = static_cast<int>(c.digits.size()) - 1;
  while (i >= 0 && c.digits[static_cast<std::size_t>(i)] == '0')
    c.digits[static_cast<std::size_t>(i--)] = '9';
  if (i < 0) return c;  // was zero; not reached for nonzero values
  --c.digits[static_cast<std::size_t>(i)];
  if (c.digits[0] == '0') {
    c.digits = c.digits.size() > 1 ? c.digits.substr(1) : std::string("0");
    --c.exponent;
  }
  return c;
}

std::string FixedText(const std::string& digits, int exponent) {
  std::string text;
  if (exponent < 0) {
    text = "0.";
    text.append(static_cast<std::size_t>(-exponent - 1), '0');
    text += digits;
    return text;
  }
  const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
  if (digits.size() <= whole) {
    text = digits;
    text.append(whole - digits.size(), '0');
    return text;
  }
  text = digits.substr(0, whole);
  text += '.';
  text += digits.substr(whole);
  return text;
}

std::string ExponentText(const std::string& digits, int exponent) {
  std::string text(1, digits[0]);
  if (digits.size() > 1) {
    text += '.';
    text += digits.substr(1);
  }
  text += 'e';
  text += std::to_string(exponent);
  return text;
}

template <class Accepts>
bool Reads(const std::string& text, Accepts accepts) {
  const ParsedReal parsed = ParseReal(text);
  return parsed.error_position == 0 && accepts(parsed.value);
}

// The text of a candidate, in fixed-point or exponent form; empty when
// neither reads back right.
template <class Accepts>
std::string BestTextOf(Candidate c, bool negative, Accepts accepts) {
  while (c.digits.size() > 1 && c.digits.back() == '0') c.digits.pop_back();
  std::string fixed = negative ? "-" : "";
  fixed += FixedText(c.digits, c.exponent);
  std::string exponent = negative ? "-" : "";
  exponent += ExponentText(c.digits, c.exponent);
  // Plain decimals read best where they stay short; far from 1 the
  // exponent form is shorter.
  const bool fixed_first = c.exponent >= -5 && c.exponent < 16;
  const std::string& first = fixed_first ? fixed : exponent;
  const std::string& second = fixed_first ? exponent : fixed;
  if (Reads(first, accepts)) return first;
  if (Reads(second, accepts)) return second;
  return "";
}

// For n = 1, 2, ... significant digits, the n-digit decimals just below and
// just above the value are the only ones that can read back as it; the
// nearer is tried first. (When the digits beyond n all vanish the value
// sits on an n-digit decimal, and the one below is tried too.) The digits
// come from the value widened exactly to long double, which holds every
// extended value whatever its format on this machine.
template <class Accepts>
std::string ShortestTextByDigits(Extended value, Accepts accepts) {
  const ExtendedBits bits = BitsOf(value);
  const bool negative = bits.negative;
  const long double magnitude =
      ExtendedFromBits<long double>({false, bits.biased_exponent, bits.significand});
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                    std::chars_format::scientific, kMaxDigits);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  std::string all_digits(1, text[0]);
  all_digits += text.substr(2, kMaxDigits);
  const int exponent = std::atoi(std::string(text.substr(text.find('e') + 1)).c_str());
  for (int n = 1; n <= kMaxDigits; ++n) {
    const Candidate below{all_digits.substr(0, static_cast<std::size_t>(n)), exponent};
    const std::string_view rest = std::string_view(all_digits).substr(static_cast<std::size_t>(n));
    const bool on_decimal = rest.find_first_not_of('0') == std::string_view::npos;
    const bool above_nearer = !rest.empty() && rest[0] >= '5';
    const Candidate above = NextUp(below);
    const Candidate order[3] = {above_nearer ? above : below, above_nearer ? below : above,
                                NextDown(below)};
    for (int k = 0; k < (on_decimal ? 3 : 2); ++k) {
      std::string best = BestTextOf(order[k], negative, accepts);
      if (!best.empty()) return best;
    }
  }
  // Not reached for values the forms can hold; the full digits are the
  // best there is.
  std::string full = negative ? "-" : "";
  full += ExponentText(all_digits, exponent);
  return full;
}

// 10^k for the exponents map values reach; outside them the slow way.
// Correctly rounded, so that every machine scales by the same values.
constexpr int kPowerRange = 80;

Extended PowerOfTen(int k) {
  static const auto table = [] {
    std::array<Extended, 2 * kPowerRange + 1> powers{};
    for (int i = -kPowerRange; i <= kPowerRange; ++i)
      powers[static_cast<std::size_t>(i + kPowerRange)] = PowerOfTenCorrectlyRounded<Extended>(i);
    return powers;
  }();
  return table[static_cast<std::size_t>(k + kPowerRange)];
}

// The power of ten of the leading digit: the k with 10^k <= magnitude <
// 10^(k+1), the powers taken from the table. The binary exponent gives it
// to within one (log10 2 is a little above 78913 / 2^18); the table
// settles it. Outside the table's range the estimate is returned as is.
int DecimalExponent(Extended magnitude) {
  const int binary = Normalise(BitsOf(magnitude)).exponent;
  int e = (binary * 78913) >> 18;  // floor(binary * log10 2), |binary| < 16446
  if (e < -kPowerRange + kFastDigits || e > kPowerRange) return e;
  while (e > -kPowerRange && PowerOfTen(e) > magnitude) --e;
  while (e < kPowerRange && PowerOfTen(e + 1) <= magnitude) ++e;
  return e;
}

// The same search on integers: at n digits the candidates are the integers
// next to the value scaled by 10^(n-1-e); those farther from the value than
// `reach` (a little more than the spacing of the stored form) cannot read
// back as it and are passed over without making their text. Candidates are
// still read back, so a rounding slip in the scaling costs time, not
// correctness. Every step is an extended operation or exact integer
// arithmetic, so the texts are the same on every machine.
template <class Accepts>
std::string ShortestText(Extended value, Extended reach, Accepts accepts) {
  const ExtendedBits bits = BitsOf(value);
  const bool negative = bits.negative;
  if (bits.biased_exponent == 0 && bits.significand == 0) {
    const std::string zero = negative ? "-0" : "0";
    if (Reads(zero, accepts)) return zero;
  }
  const Extended magnitude = Magnitude(value);
  const int e = DecimalExponent(magnitude);
  if (e < -kPowerRange + kFastDigits || e > kPowerRange)
    return ShortestTextByDigits(value, accepts);
  const Extended half = ExtendedConstant(1, -1);
  for (int n = 1; n <= kFastDigits; ++n) {
    const int k = e - n + 1;  // power of ten of the last digit
    const Extended scaled = k >= 0 ? magnitude / PowerOfTen(k) : magnitude * PowerOfTen(-k);
    // Below 10^18: truncation is the floor.
    const std::int64_t base = ExtendedToInt64(scaled);
    const bool up_first = scaled - ExtendedFromInt64(base) >= half;
    const std::int64_t order[4] = {up_first ? base + 1 : base, up_first ? base : base + 1, base - 1,
                                   base + 2};
    for (std::int64_t m : order) {
      if (m <= 0) continue;
      const Extended wide = ExtendedFromInt64(m);
      const Extended candidate = k >= 0 ? wide * PowerOfTen(k) : wide / PowerOfTen(-k);
      if (Magnitude(candidate - magnitude) > reach) continue;
      char digits[24];
      const auto end =
          std::to_chars(digits, digits + sizeof digits, static_cast<std::uint64_t>(m)).ptr;
      const int length = static_cast<int>(end - digits);
      std::string best =
          BestTextOf(Candidate{std::string(digits, end), k + length - 1}, negative, accepts);
      if (!best.empty()) return best;
    }
  }
  return ShortestTextByDigits(value, accepts);
}

// 2^exponent.
Extended PowerOfTwo(int exponent) {
  return ExtendedFromBits<Extended>({false, exponent + kExtendedBias, std::uint64_t{1} << 63});
}

// ZM0 values are hundredths of a degree.
Extended Hundredths(std::int32_t hundredths) {
  return ExtendedFromInt64(hundredths) / ExtendedFromInt64(100);
}

}  // namespace

std::string SingleText(float value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  const Extended reach = PowerOfTwo(std::max(std::ilogb(value), -126) - 22);
  return ShortestText(ExtendedFromDouble(value), reach, [bits](Extended parsed) {
    return std::bit_cast<std::uint32_t>(RoundToSingle(parsed)) == bits;
  });
}

std::string Real6Text(const Real6& value) {
  // Every zero, whatever its fraction bytes, is written back as six zero
  // bytes; "0" is the text for all of them.
  if (value[0] == 0) return "0";
  const Extended exact = Real6ToExtended(value);
  const Extended reach = PowerOfTwo(Normalise(BitsOf(exact)).exponent - 38);
  return ShortestText(exact, reach, [&value](Extended parsed) {
    Real6 stored{};
    return ExtendedToReal6(parsed, stored) && stored == value;
  });
}

std::string HundredthsText(std::int32_t hundredths) {
  return ShortestText(Hundredths(hundredths), Hundredths(1), [hundredths](Extended parsed) {
    Real6 stored{};
    return ExtendedToReal6(parsed, stored) &&
           RoundToInt(Real6ToExtended(stored) * ExtendedFromInt64(100)) == hundredths;
  });
}
