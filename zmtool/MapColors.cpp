/*
 * Turns plot's colour and line style options into values for drawing. A colour is a name from
 * kColors, with case ignored, or #rrggbb, and it becomes three components from 0 to 1. A style is
 * COLOUR or COLOUR:WIDTH. Each file that is given no style takes one from a fixed cycle by its
 * index.
 */
#include <cctype>
#include <string>

#include "common/OptionNumbers.h"
#include "zmtool/MapDrawing.h"

using common::ParseOptionReal;

// The colours and line styles plot takes: names (case ignored) or #rrggbb.

namespace {

struct NamedColor {
  const char* name;
  // The colour packed as 0xRRGGBB.
  unsigned rgb;
};

// clang-format off
constexpr NamedColor kColors[] = {
    {"black", 0x000000}, {"white", 0xffffff}, {"red", 0xff0000}, {"green", 0x008000},
    {"blue", 0x0000ff}, {"yellow", 0xffff00}, {"cyan", 0x00ffff}, {"magenta", 0xff00ff},
    {"gray", 0x808080}, {"grey", 0x808080}, {"lightgray", 0xd3d3d3}, {"lightgrey", 0xd3d3d3},
    {"darkgray", 0xa9a9a9}, {"darkgrey", 0xa9a9a9}, {"orange", 0xffa500}, {"brown", 0xa52a2a},
    {"navy", 0x000080}, {"teal", 0x008080}, {"olive", 0x808000}, {"maroon", 0x800000},
    {"purple", 0x800080}, {"darkgreen", 0x006400}, {"darkblue", 0x00008b}, {"skyblue", 0x87ceeb},
    {"lightblue", 0xadd8e6}, {"steelblue", 0x4682b4}, {"beige", 0xf5f5dc}, {"ivory", 0xfffff0},
    {"tan", 0xd2b48c}, {"forestgreen", 0x228b22}, {"seagreen", 0x2e8b57}, {"aliceblue", 0xf0f8ff},
};
// clang-format on

Rgb FromHex(unsigned rgb) {
  // Each byte is scaled to the range 0 to 1; for example, 0xff8000 gives 1, 128/255 ≈ 0.502 and 0.
  return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
}

}  // namespace

bool ParseColor(const std::string& text, Rgb& color) {
  // Only exactly seven characters starting with # are read as hex. For example, #1F5FA8 gives
  // 0x1f5fa8, while #12345 goes on to the name lookup and fails there.
  if (text.size() == 7 && text[0] == '#') {
    unsigned value = 0;
    for (std::size_t i = 1; i < 7; ++i) {
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
      if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
      value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    color = FromHex(value);
    return true;
  }
  std::string lower = text;
  // Lowercasing the whole text makes Navy and NAVY match navy.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const NamedColor& named : kColors) {
    if (lower == named.name) {
      color = FromHex(named.rgb);
      return true;
    }
  }
  return false;
}

bool ParseStyle(const std::string& text, LineStyle& style) {
  // With no colon, substr(0, npos) is the whole text and the width stays at its default of 1. A
  // given width must be above 0 and at most 100.
  const std::size_t colon = text.find(':');
  if (!ParseColor(text.substr(0, colon), style.color)) return false;
  style.width = 1;
  if (colon == std::string::npos) return true;
  return ParseOptionReal(text.substr(colon + 1), style.width) && style.width > 0 &&
         style.width <= 100;
}

LineStyle DefaultStyle(std::size_t file_index) {
  // Six colours repeat; for example, file_index 7 takes 7 % 6 = 1, the second colour.
  static const unsigned kCycle[] = {0x1a1a1a, 0xc0392b, 0x1f5fa8, 0x2e8b57, 0x8e44ad, 0xd35400};
  return {FromHex(kCycle[file_index % (sizeof kCycle / sizeof kCycle[0])]), 1};
}
