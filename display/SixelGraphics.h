#pragma once

#include <string>

#include "display/Picture.h"

// A picture as one sixel image: bands of six pixel rows, each column of a
// band one character (3Fh + six bits, the top row the lowest bit), repeats
// packed as !<count><character>, one pass over the band per colour
// register. Every pixel is painted: left transparent, a pixel would show
// the previous frame or whatever the terminal paints behind images. A
// two-colour picture takes registers 0 (unlit) and 1 (lit); an RGB picture
// one register per colour, up to 256 of them, or, with more colours, its
// colours rounded to the 216 of a 6 x 6 x 6 cube.

namespace display {

// Moves the cursor to the cell at `column`, `row` (from 0) and draws
// `picture` there, its top-left corner at the cell's.
std::string SixelFrame(const Picture& picture, int column, int row);

}  // namespace display
