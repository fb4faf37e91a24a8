#include "common/Strings.h"

#include <algorithm>

void ShortString::Append(std::string_view tail) {
  const std::size_t limit = std::min(capacity_, kMaxStringLength);
  if (text_.size() >= limit) return;
  text_.append(tail.substr(0, limit - text_.size()));
}

std::string ToUpperText(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = ToUpper(c);
  return upper;
}

std::string CopyPart(std::string_view s, int start, int count) {
  if (start < 1) start = 1;
  if (count < 0) count = 0;
  const auto from = static_cast<std::size_t>(start);
  if (from > s.size()) return {};
  return std::string(s.substr(from - 1, static_cast<std::size_t>(count)));
}

void DeletePart(ShortString& s, int start, int count) {
  if (count <= 0) return;
  // Computed in 64 bits: start + count may pass the int range.
  const long long tail_start = static_cast<long long>(start) + count;
  std::string result = CopyPart(s.View(), 1, start - 1);
  if (tail_start <= static_cast<long long>(s.Length())) {
    result += CopyPart(s.View(), static_cast<int>(tail_start), static_cast<int>(kMaxStringLength));
  }
  s.Assign(result);
}

int FindText(std::string_view pattern, std::string_view s) {
  if (pattern.empty()) return 1;
  const std::size_t at = s.find(pattern);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}
