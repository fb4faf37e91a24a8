/*
 * Small helpers for pictures: building RGB and two-colour pictures, checking that the pixel count
 * matches size and form, mapping a colour to the 6 x 6 x 6 palette cube, and splitting a pixel
 * coordinate into a cell and an offset within it.
 */
#include "display/Picture.h"

#include <cstdlib>

namespace display {

namespace {

// The cube's six levels per channel.
constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

// The strict < settles ties toward the lower level: 115 is 20 from both 95 and 135 and gets 95.
int NearestLevel(int value) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    if (std::abs(kCubeLevels[i] - value) < std::abs(kCubeLevels[best] - value)) best = i;
  }
  return best;
}

}  // namespace

Picture MakeRgbPicture(int width, int height, Rgb colour) {
  Picture p;
  // Negative sizes become 0, giving an empty picture.
  p.width = width > 0 ? width : 0;
  p.height = height > 0 ? height : 0;
  p.form = PixelForm::kRgb;
  p.pixels.resize(3 * static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height));
  for (std::size_t i = 0; i < p.pixels.size(); i += 3) {
    p.pixels[i] = colour.r;
    p.pixels[i + 1] = colour.g;
    p.pixels[i + 2] = colour.b;
  }
  return p;
}

Picture MakeTwoColourPicture(int width, int height, std::vector<std::uint8_t> pixels, Rgb unlit,
                             Rgb lit) {
  Picture p;
  p.width = width;
  p.height = height;
  p.form = PixelForm::kTwoColour;
  p.pixels = std::move(pixels);
  p.unlit = unlit;
  p.lit = lit;
  return p;
}

bool PictureIsWhole(const Picture& p) {
  // A 0 x 0 picture with no pixels counts as whole.
  if (p.width < 0 || p.height < 0) return false;
  const std::size_t per_pixel = p.form == PixelForm::kRgb ? 3 : 1;
  return p.pixels.size() ==
         per_pixel * static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height);
}

int NearestPaletteIndex(Rgb colour) {
  // (255, 0, 0) gives 16 + 36 * 5 = 196.
  return 16 + 36 * NearestLevel(colour.r) + 6 * NearestLevel(colour.g) + NearestLevel(colour.b);
}

CellPosition CellAt(int x, int y, int cell_width, int cell_height) {
  CellPosition at;
  // Non-positive cell sizes give cell (0, 0), offset 0.
  if (cell_width <= 0 || cell_height <= 0) return at;
  // x = 25 with 8-pixel cells gives column 3, offset 1.
  at.column = x / cell_width;
  at.row = y / cell_height;
  at.x_offset = x % cell_width;
  at.y_offset = y % cell_height;
  return at;
}

}  // namespace display
