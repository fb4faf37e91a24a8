#pragma once

#include <cstdint>
#include <vector>

// A picture to put on a display: any size, in one of two forms. RGB
// pictures hold three bytes a pixel (red, green, blue), row by row; a
// program drawing its own pictures (a map, say) sends these at the size of
// the terminal's or window's pixel area. Two-colour pictures hold one byte
// a pixel, nonzero for the lit colour: the emulated monochrome screens come
// this way, and the displays then send a two-entry palette instead of
// colours, which keeps their frames a few kilobytes.

namespace display {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

constexpr Rgb kBlack{0, 0, 0};

enum class PixelForm { kTwoColour, kRgb };

struct Picture {
  int width = 0;
  int height = 0;
  PixelForm form = PixelForm::kRgb;
  std::vector<std::uint8_t> pixels;
  Rgb unlit = kBlack;  // two-colour pictures: the colours of 0 and of nonzero
  Rgb lit{255, 255, 255};

  std::size_t Index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x);
  }
  Rgb ColourAt(int x, int y) const {
    if (form == PixelForm::kTwoColour) return pixels[Index(x, y)] != 0 ? lit : unlit;
    const std::uint8_t* p = pixels.data() + 3 * Index(x, y);
    return {p[0], p[1], p[2]};
  }
};

// True when the pixels are as many as the size and form say; the displays
// draw nothing of a picture that is not (their arithmetic trusts the size).
bool PictureIsWhole(const Picture& picture);

// A `width` x `height` RGB picture filled with `colour`.
Picture MakeRgbPicture(int width, int height, Rgb colour = kBlack);
// A two-colour picture over `pixels` (one byte a pixel, nonzero lit).
Picture MakeTwoColourPicture(int width, int height, std::vector<std::uint8_t> pixels, Rgb unlit,
                             Rgb lit);

// The nearest colour of the 6 x 6 x 6 cube in the 256-colour palette of
// character terminals (indexes 16 to 231), which more of them understand
// than 24-bit colour.
int NearestPaletteIndex(Rgb colour);

// A terminal cell and a pixel offset inside it.
struct CellPosition {
  int column = 0;  // from 0
  int row = 0;
  int x_offset = 0;
  int y_offset = 0;
};

// The cell holding pixel (`x`, `y`) for cells of `cell_width` x
// `cell_height` pixels.
CellPosition CellAt(int x, int y, int cell_width, int cell_height);

}  // namespace display
