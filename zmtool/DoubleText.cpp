/*
 * Turns a double into decimal text that gives back the same bits under two readings:
 * std::from_chars, and ParseReal with ExtendedToDouble. DoubleText first tries the shortest
 * round-trip text of std::to_chars. It then tries general form with 1 up to 21 significant digits,
 * taking the first text both readings accept, and falls back to 21 digits. ShortestDoubleText
 * returns the shortest std::to_chars text and checks nothing.
 */
#include "zmtool/DoubleText.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <system_error>

#include "common/NumberSyntax.h"

using common::ExtendedToDouble;
using common::ParsedReal;
using common::ParseReal;

namespace {

// Compares bit patterns, not values, so 0.0 and -0.0 differ and a NaN matches only a NaN of the
// same bits.
bool SameDouble(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool ReadsBack(const char* begin, const char* end, double value) {
  const ParsedReal parsed =
      ParseReal(std::string_view(begin, static_cast<std::size_t>(end - begin)));
  // A nonzero error position refuses the text before the second reading is tried.
  if (parsed.error_position != 0 || !SameDouble(ExtendedToDouble(parsed.value), value))
    return false;
  double exact = 0;
  const std::from_chars_result read = std::from_chars(begin, end, exact);
  // The whole text must be consumed, so trailing characters after a valid number also refuse it.
  return read.ec == std::errc() && read.ptr == end && SameDouble(exact, value);
}

}  // namespace

std::string DoubleText(double value) {
  char text[40];
  const char* end = std::to_chars(text, text + sizeof text, value).ptr;
  if (ReadsBack(text, end, value)) return std::string(text, static_cast<std::size_t>(end - text));
  // 17 significant digits always give back the double under correct
  // rounding; the raw-file reading may want a digit or two more.
  for (int digits = 1; digits <= 21; ++digits) {
    end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits).ptr;
    if (ReadsBack(text, end, value)) return std::string(text, static_cast<std::size_t>(end - text));
  }
  end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 21).ptr;
  return std::string(text, static_cast<std::size_t>(end - text));
}

std::string ShortestDoubleText(double value) {
  char text[40];
  const char* end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, static_cast<std::size_t>(end - text));
}
