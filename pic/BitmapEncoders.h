#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pic/Bitmap.h"

// A picture's pixels as a file picmake reads back to the same pixels.
// PNG: a 1-bit grey image, lit pixels white, as the screen shows them.
// PBM: a raw bitmap, lit pixels black (its 1 bits), as picmake takes PBM.
// Pad bits past the right edge are cleared. False only if libpng fails.
bool EncodePng(const Bitmap& image, std::vector<std::uint8_t>& png, std::string& error);
std::vector<std::uint8_t> EncodePbm(const Bitmap& image);
