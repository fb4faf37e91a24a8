#pragma once

#include <string>

#include "flikka/platform/CellPicture.h"
#include "flikka/platform/PixelScale.h"

// The screen drawn with half blocks, for terminals whose fonts lack braille:
// a character cell shows two dots, one above the other (upper half block,
// lower half block, full block or blank).

namespace platform {

// Per cell: bit 0 the upper dot, bit 1 the lower dot.
using BlockGrid = CellGrid;

BlockGrid RenderBlocks(const Bitmap& screen, int columns, int rows);

// The terminal output that turns `shown` into `wanted` (see DrawCellChanges).
std::string DrawBlockChanges(const BlockGrid& shown, const BlockGrid& wanted);

}  // namespace platform
