#include "display/SixelGraphics.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "display/PictureColours.h"

namespace display {

namespace {

// Terminals keep at least 256 colour registers.
constexpr std::size_t kMaxRegisters = 256;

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
    const std::uint64_t run = bits[x] * 0x0101010101010101u;
    for (std::uint64_t eight = 0; end + 8 <= used; end += 8) {
      std::memcpy(&eight, bits.data() + end, 8);
      if (eight != run) break;
    }
    while (end < used && bits[end] == bits[x]) ++end;
    AppendRun(out, static_cast<char>(0x3F + bits[x]), static_cast<int>(end - x));
    x = end;
  }
}

// Sets `bit` in the band's columns for the pixels of one row, by their
// registers; a register's row is cleared when it first shows in the band.
// Runs of eight pixels of one register are set at once.
void AddBandRow(const std::uint8_t* line, std::size_t width, std::uint8_t bit,
                std::vector<std::vector<std::uint8_t>>& bits, std::vector<std::uint8_t>& in_band) {
  constexpr std::uint64_t kEveryByte = 0x0101010101010101u;
  std::size_t x = 0;
  while (x < width) {
    const std::uint8_t n = line[x];
    std::vector<std::uint8_t>& row = bits[n];
    if (!in_band[n]) {
      in_band[n] = 1;
      row.assign(width, 0);
    }
    std::uint64_t eight = 0;
    if (x + 8 <= width) std::memcpy(&eight, line + x, 8);
    if (x + 8 <= width && eight == n * kEveryByte) {
      std::uint64_t set = 0;
      std::memcpy(&set, row.data() + x, 8);
      set |= bit * kEveryByte;
      std::memcpy(row.data() + x, &set, 8);
      x += 8;
    } else {
      row[x++] |= bit;
    }
  }
}

// The register of every pixel, and the registers' colours.
struct Registers {
  std::vector<Rgb> colours;
  std::vector<std::uint8_t> of_pixel;
};

std::uint32_t Key(Rgb c) {
  return static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b;
}

Rgb CubeColour(Rgb c) {
  auto level = [](std::uint8_t v) { return static_cast<std::uint8_t>((v * 5 + 127) / 255 * 51); };
  return {level(c.r), level(c.g), level(c.b)};
}

// The registers of a picture of more colours than registers: its colours
// rounded to the cube's.
bool AssignRegisters(const Picture& p, Registers& r, bool rounded) {
  std::unordered_map<std::uint32_t, std::uint8_t> index;
  r.colours.clear();
  r.of_pixel.resize(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height));
  // Pixels come in runs of one colour (a map is mostly its background):
  // the last pixel's register answers most without a look in the table.
  std::uint32_t last_key = 0;
  std::uint8_t last_register = 0;
  bool have_last = false;
  for (std::size_t i = 0; i < r.of_pixel.size(); ++i) {
    const std::uint8_t* px = p.pixels.data() + 3 * i;
    const std::uint32_t raw = Key({px[0], px[1], px[2]});
    if (have_last && raw == last_key) {
      r.of_pixel[i] = last_register;
      continue;
    }
    Rgb colour{px[0], px[1], px[2]};
    if (rounded) colour = CubeColour(colour);
    auto [at, fresh] = index.try_emplace(Key(colour), static_cast<std::uint8_t>(r.colours.size()));
    if (fresh) {
      if (r.colours.size() == kMaxRegisters) return false;
      r.colours.push_back(colour);
    }
    r.of_pixel[i] = at->second;
    last_key = raw, last_register = at->second, have_last = true;
  }
  return true;
}

Registers PictureRegisters(const Picture& p) {
  Registers r;
  if (p.form == PixelForm::kTwoColour) {
    r.colours = {p.unlit, p.lit};
    r.of_pixel.resize(p.pixels.size());
    for (std::size_t i = 0; i < p.pixels.size(); ++i) r.of_pixel[i] = p.pixels[i] != 0 ? 1 : 0;
    return r;
  }
  ColourIndex index;
  if (IndexColours(p, kMaxRegisters, index)) {
    r.colours = std::move(index.colours);
    r.of_pixel = std::move(index.of_pixel);
    return r;
  }
  AssignRegisters(p, r, true);
  return r;
}

}  // namespace

std::string SixelFrame(const Picture& picture, int column, int row) {
  std::string out = "\x1b[";
  out += std::to_string(row + 1);
  out += ';';
  out += std::to_string(column + 1);
  out += 'H';
  if (picture.width <= 0 || picture.height <= 0 || !PictureIsWhole(picture)) return out;
  // P2 = 1: pixels a colour does not set keep what is there; every pixel
  // is set by one of the colours. The raster attributes give square
  // pixels (1:1) and the image size.
  out += "\x1bP0;1;0q\"1;1;";
  out += std::to_string(picture.width);
  out += ';';
  out += std::to_string(picture.height);
  const Registers registers = PictureRegisters(picture);
  for (std::size_t n = 0; n < registers.colours.size(); ++n) {
    AppendColourRegister(out, static_cast<int>(n), registers.colours[n]);
  }
  const std::size_t width = static_cast<std::size_t>(picture.width);
  std::vector<std::vector<std::uint8_t>> bits(registers.colours.size());
  std::vector<std::uint8_t> in_band(registers.colours.size());
  for (int top = 0; top < picture.height; top += 6) {
    std::fill(in_band.begin(), in_band.end(), 0);
    for (int dy = 0; dy < 6 && top + dy < picture.height; ++dy) {
      const std::uint8_t* line =
          registers.of_pixel.data() + static_cast<std::size_t>(top + dy) * width;
      AddBandRow(line, width, static_cast<std::uint8_t>(1u << dy), bits, in_band);
    }
    if (top > 0) out += '-';
    // Register 0 always has its pass, as the two-colour frames always had.
    bool first = true;
    for (std::size_t n = 0; n < bits.size(); ++n) {
      if (n > 0 && !in_band[n]) continue;
      if (n == 0 && !in_band[0]) bits[0].assign(width, 0);
      if (!first) out += '$';
      first = false;
      out += '#';
      out += std::to_string(n);
      AppendBandRow(out, bits[n]);
    }
    // And so has register 1 of a two-colour picture.
    if (picture.form == PixelForm::kTwoColour && !in_band[1]) out += "$#1";
  }
  out += "\x1b\\";
  return out;
}

}  // namespace display
