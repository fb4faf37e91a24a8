/*
 * Parses option values only as whole strings. Counts go digit by digit with an overflow check,
 * signed integers strip their sign and reuse the count parser, and reals go through strtod. Lists
 * are split at a separator.
 */
#include "common/OptionNumbers.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace common {

bool ParseOptionCount(std::string_view text, std::uint64_t& value) {
  if (text.empty()) return false;
  std::uint64_t result = 0;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Overflow is tested before the multiply. With result 1844674407370955161, digit 5 passes
    // because (kMax - 5) / 10 equals it, but digit 6 fails.
    if (result > (kMax - digit) / 10) return false;
    result = result * 10 + digit;
  }
  value = result;
  return true;
}

bool ParseOptionInteger(std::string_view text, std::int64_t low, std::int64_t high,
                        std::int64_t& value) {
  const bool negative = text.starts_with('-');
  // A lone sign leaves empty text, which the count parser refuses, and "--5" fails on its second
  // '-'.
  if (negative || text.starts_with('+')) text.remove_prefix(1);
  std::uint64_t magnitude = 0;
  if (!ParseOptionCount(text, magnitude)) return false;
  // -2^63 has no positive twin.
  constexpr std::uint64_t kLargest = std::numeric_limits<std::int64_t>::max();
  if (magnitude > (negative ? kLargest + 1 : kLargest)) return false;
  // The unsigned negation wraps, so a magnitude of 2^63 turns into the bit pattern of the lowest
  // int64 value.
  const auto result = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
  if (result < low || result > high) return false;
  value = result;
  return true;
}

bool ParseOptionInteger(std::string_view text, int low, int high, int& value) {
  std::int64_t wide = 0;
  if (!ParseOptionInteger(text, std::int64_t{low}, std::int64_t{high}, wide)) return false;
  // The range check against int bounds makes this narrowing exact.
  value = static_cast<int>(wide);
  return true;
}

// strtod wants a terminated string; an option's text has no NUL inside.
bool ParseOptionReal(std::string_view text, double& value) {
  if (text.empty()) return false;
  const std::string terminated(text);
  char* end = nullptr;
  errno = 0;
  const double result = std::strtod(terminated.c_str(), &end);
  // Trailing text, trailing blanks included, leaves `end` short of the end and is refused.
  if (errno != 0 || end != terminated.c_str() + terminated.size() || !std::isfinite(result))
    return false;
  value = result;
  return true;
}

std::vector<std::string> SplitOptionValue(std::string_view text, char separator) {
  std::vector<std::string> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    // With no separator found, npos takes the rest, so "a," gives "a" and then "".
    parts.emplace_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

}  // namespace common
