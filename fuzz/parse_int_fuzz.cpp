/*
 * Feeds any bytes to ParseInt and aborts unless the error position lies between zero and one past
 * the end, a failed parse gives value zero, and a success other than INT32_MIN reads back the same
 * from FormatInt.
 */
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/NumberSyntax.h"

using common::FormatInt;
using common::ParsedInt;
using common::ParseInt;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ParsedInt r = ParseInt(text);
  // Zero means success; an error position may be one past the last byte.
  if (r.error_position < 0 || r.error_position > static_cast<int>(size) + 1) std::abort();
  if (r.error_position != 0 && r.value != 0) std::abort();
  // A decimal value printed and read again gives itself back.
  if (r.error_position == 0 && r.value != INT32_MIN) {
    const ParsedInt again = ParseInt(FormatInt(r.value, 0));
    if (again.error_position != 0 || again.value != r.value) std::abort();
  }
  return 0;
}
