#include "flikka/platform/SixelGraphics.h"

#include <vector>

namespace platform {

namespace {

// The colour registers take red, green and blue in percent.
void AppendColourRegister(std::string& out, int number, Rgb colour) {
  out += '#';
  out += std::to_string(number);
  out += ";2";
  for (std::uint8_t v : {colour.r, colour.g, colour.b}) {
    out += ';';
    out += std::to_string((v * 100 + 127) / 255);
  }
}

void AppendRun(std::string& out, char sixel, int count) {
  if (count > 3) {
    out += '!';
    out += std::to_string(count);
    out += sixel;
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}

// One colour's row of a band: the columns' six bits, packed. Columns after
// the last one with a pixel of this colour are left out.
void AppendBandRow(std::string& out, const std::vector<std::uint8_t>& bits) {
  std::size_t used = bits.size();
  while (used > 0 && bits[used - 1] == 0) --used;
  std::size_t x = 0;
  while (x < used) {
    std::size_t end = x + 1;
    while (end < used && bits[end] == bits[x]) ++end;
    AppendRun(out, static_cast<char>(0x3F + bits[x]), static_cast<int>(end - x));
    x = end;
  }
}

}  // namespace

std::string SixelFrame(const Bitmap& picture, Rgb lit, int column, int row) {
  std::string out = "\x1b[";
  out += std::to_string(row + 1);
  out += ';';
  out += std::to_string(column + 1);
  out += 'H';
  if (picture.width <= 0 || picture.height <= 0) return out;
  // P2 = 1: pixels a colour does not set keep what is there; every pixel
  // is set by one of the two colours. The raster attributes give square
  // pixels (1:1) and the image size.
  out += "\x1bP0;1;0q\"1;1;";
  out += std::to_string(picture.width);
  out += ';';
  out += std::to_string(picture.height);
  AppendColourRegister(out, 0, kUnlitColour);
  AppendColourRegister(out, 1, lit);
  const std::size_t width = static_cast<std::size_t>(picture.width);
  std::vector<std::uint8_t> lit_bits(width), unlit_bits(width);
  for (int top = 0; top < picture.height; top += 6) {
    std::fill(lit_bits.begin(), lit_bits.end(), 0);
    std::fill(unlit_bits.begin(), unlit_bits.end(), 0);
    for (int dy = 0; dy < 6 && top + dy < picture.height; ++dy) {
      const std::uint8_t bit = static_cast<std::uint8_t>(1u << dy);
      const std::uint8_t* line = picture.pixels.data() + static_cast<std::size_t>(top + dy) * width;
      for (std::size_t x = 0; x < width; ++x) {
        (line[x] != 0 ? lit_bits : unlit_bits)[x] |= bit;
      }
    }
    if (top > 0) out += '-';
    out += "#0";
    AppendBandRow(out, unlit_bits);
    out += "$#1";
    AppendBandRow(out, lit_bits);
  }
  out += "\x1b\\";
  return out;
}

}  // namespace platform
