#pragma once

#include <string>

#include "flikka/platform/Phosphor.h"
#include "flikka/platform/PixelScale.h"

// The screen as one sixel image: bands of six pixel rows, each column of a
// band one character (3Fh + six bits, the top row the lowest bit), repeats
// packed as !<count><character>. Two colour registers: 0 black for unlit
// pixels, 1 the phosphor colour. Both colours are painted: left
// transparent, unlit pixels would show the previous frame or whatever the
// terminal paints behind images.

namespace platform {

// Moves the cursor to the cell at `column`, `row` (from 0) and draws
// `picture` there, its top-left corner at the cell's.
std::string SixelFrame(const Bitmap& picture, Rgb lit, int column, int row);

}  // namespace platform
