#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "flikka/platform/PixelScale.h"

// The screen drawn with half blocks, for terminals whose fonts lack braille:
// a character cell shows two dots, one above the other (upper half block,
// lower half block, full block or blank). A cell is about twice as high as
// wide, so the dots are square and the picture takes 4:3 in dots, centred.
// As with braille, a dot is lit when any pixel it covers is lit, so
// one-pixel lines survive the shrinking.

namespace platform {

// Per cell: bit 0 the upper dot, bit 1 the lower dot.
struct BlockGrid {
  int columns = 0;
  int rows = 0;
  std::vector<std::uint8_t> cells;  // row by row
};

BlockGrid RenderBlocks(const Bitmap& screen, int columns, int rows);

// The terminal output that turns `shown` into `wanted`: the changed cells,
// each run after one cursor move. A grid of another size (or the empty
// grid) is redrawn from a cleared terminal.
std::string DrawBlockChanges(const BlockGrid& shown, const BlockGrid& wanted);

}  // namespace platform
