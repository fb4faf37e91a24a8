#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace common {

// Byte strings with a fixed capacity (1 to 255): storing a longer value
// keeps its first `capacity` bytes.
constexpr std::size_t kMaxStringLength = 255;

class ShortString {
 public:
  explicit ShortString(std::size_t capacity = kMaxStringLength) : capacity_(capacity) {}
  ShortString(std::string_view value, std::size_t capacity) : capacity_(capacity) { Assign(value); }

  void Assign(std::string_view value) { text_.assign(value.substr(0, capacity_)); }
  // Joining keeps at most 255 bytes, then at most the capacity.
  void Append(std::string_view tail);
  void Append(char c) { Append(std::string_view(&c, 1)); }

  std::string_view View() const { return text_; }
  const std::string& Text() const { return text_; }
  std::size_t Length() const { return text_.size(); }
  bool Empty() const { return text_.empty(); }
  std::size_t Capacity() const { return capacity_; }
  char operator[](std::size_t i) const { return text_[i]; }
  // Direct access for in-place edits that keep the length.
  std::string& Mutable() { return text_; }

 private:
  std::string text_;
  std::size_t capacity_;
};

inline bool operator==(const ShortString& a, std::string_view b) {
  return a.View() == b;
}

// a to z become A to Z; every other byte is returned unchanged.
inline char ToUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
std::string ToUpperText(std::string_view text);

}  // namespace common
