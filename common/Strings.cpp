/*
 * Bounded appending and ASCII uppercasing of byte strings.
 */
#include "common/Strings.h"

#include <algorithm>

namespace common {

void ShortString::Append(std::string_view tail) {
  // The total stays within both capacity and 255; a full string gains nothing.
  const std::size_t limit = std::min(capacity_, kMaxStringLength);
  if (text_.size() >= limit) return;
  text_.append(tail.substr(0, limit - text_.size()));
}

std::string ToUpperText(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = ToUpper(c);
  return upper;
}

}  // namespace common
