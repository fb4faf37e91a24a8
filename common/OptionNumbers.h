#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// The numbers in the companions' options. Each parser takes the whole text
// or nothing: "12px" or "" is no number, and a value out of range is refused,
// never clipped or wrapped. The DOS tools' numbers follow their own rules
// (NumberSyntax.h).

// Decimal digits only, no sign and no blanks: a count. False beyond 2^64 - 1.
bool ParseOptionCount(std::string_view text, std::uint64_t& value);

// An optional "+" or "-", then decimal digits, within [low, high].
bool ParseOptionInteger(std::string_view text, std::int64_t low, std::int64_t high,
                        std::int64_t& value);
// The same for an int; `value` is left alone on failure.
bool ParseOptionInteger(std::string_view text, int low, int high, int& value);

// A real as the C library reads it in the C locale (leading blanks, an
// exponent, hexadecimal), finite and within the range of a double: an
// overflow or an underflow is refused, not rounded to infinity or zero.
bool ParseOptionReal(std::string_view text, double& value);

// "40,10" split at every `separator`: two parts; "" is one empty part.
std::vector<std::string> SplitOptionValue(std::string_view text, char separator);

}  // namespace common
