/*
 * Feeds any bytes to ParseReal, requiring an error position in range, zero on failure, a finite
 * value, and a printed form of at least seven characters.
 */
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/NumberSyntax.h"

using common::FormatReal;
using common::ParsedReal;
using common::ParseReal;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ParsedReal r = ParseReal(text);
  if (r.error_position < 0 || r.error_position > static_cast<int>(size) + 1) std::abort();
  if (r.error_position != 0 && r.value != 0) std::abort();
  // A finite value is required even for text whose exponent is huge.
  if (!std::isfinite(r.value)) std::abort();
  // The printed form of whatever was parsed must be well-formed too.
  const std::string printed = FormatReal(r.value, 15, 5);
  if (printed.size() < 7) std::abort();
  return 0;
}
