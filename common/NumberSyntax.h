#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/Extended.h"

namespace common {

// Text to number and number to text, as the tools read and print numbers.
//
// The error position is the 1-based index of the first character that does
// not fit, or the text's length plus 1 where more was required; 0 means
// success. On failure the value is 0.

template <class T = Extended>
struct ParsedRealOf {
  T value{};
  int error_position = 0;
};
using ParsedReal = ParsedRealOf<Extended>;

struct ParsedInt {
  std::int32_t value = 0;
  int error_position = 0;
};

// Leading blanks (32 only), optional sign, digits with an optional point, an
// optional exponent in the integer syntax. The digits are accumulated into
// one integer and scaled by powers of ten built from the extended values
// nearest to 10^8, 10^16, ... 10^4096, each step rounded: this is not
// strtold, and the last bits differ for long mantissas and large exponents.
// Built for long double and the software type alike, with the same bits.
template <class T = Extended>
ParsedRealOf<T> ParseReal(std::string_view text);
extern template ParsedRealOf<long double> ParseReal(std::string_view);
extern template ParsedRealOf<SoftExtended> ParseReal(std::string_view);

// Leading blanks, optional sign, decimal digits (magnitude at most
// 2147483647) or "$" and hexadecimal digits (32 bits, $80000000 and above
// negative).
ParsedInt ParseInt(std::string_view text);

// Nearest integer, ties to even. Values outside the signed 32-bit range are
// held at its ends (callers range-check before they round).
std::int32_t RoundToInt(long double x);
std::int32_t RoundToInt(SoftExtended x);

// Decimal form of an integer: optional "-", digits, blanks in front up to
// `width`.
std::string FormatInt(std::int64_t value, int width);

// The fixed-point form with `decimals` decimals, right-aligned in `width`:
// the value's 18-significant-digit decimal form rounded half away from zero
// at the last kept digit; magnitudes of 1e36 and above in exponent form.
// Either type gives the same text.
std::string FormatReal(long double value, int width, int decimals);
std::string FormatReal(SoftExtended value, int width, int decimals);

}  // namespace common
