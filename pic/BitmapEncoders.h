#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pic/Bitmap.h"

namespace pic {

// A picture's pixels as a file picmake reads back to the same pixels, and
// as the screens the slide show dumps or sends to a graphics terminal.
// PNG: a 1-bit grey image, lit pixels white, as the screen shows them.
// PBM: a raw bitmap, lit pixels black (its 1 bits), as picmake takes PBM.
// Pad bits past the right edge are cleared. False only if libpng fails.
bool EncodePng(const Bitmap& image, std::vector<std::uint8_t>& png, std::string& error);
std::vector<std::uint8_t> EncodePbm(const Bitmap& image);

struct PngColour {
  std::uint8_t r, g, b;
};

// A 1-bit PNG with a two-colour palette, unlit pixels `unlit`, lit ones
// `lit`: the phosphor's colour on a terminal.
bool EncodePalettePng(const Bitmap& image, PngColour unlit, PngColour lit,
                      std::vector<std::uint8_t>& png, std::string& error);

}  // namespace pic
