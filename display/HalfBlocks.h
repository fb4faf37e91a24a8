#pragma once

#include <string>

#include "display/CellPicture.h"

// A picture drawn with half blocks, for terminals whose fonts lack braille:
// a character cell shows two dots, one above the other. A two-colour
// picture draws its lit dots as upper half block, lower half block, full
// block or blank in the colours already set; a colour picture gives every
// cell an upper half block in its upper dot's colour over a background of
// its lower dot's colour.

namespace display {

// Per cell: bit 0 the upper dot, bit 1 the lower dot.
using BlockGrid = CellGrid;

extern const CellShape kHalfBlockCell;

// The cells of `picture` drawn into `area` of a `columns` x `rows` terminal;
// cells outside it take `background`.
BlockGrid RenderBlocks(const Picture& picture, int columns, int rows, const PictureArea& area,
                       Rgb background = kBlack);

// The terminal output that turns `shown` into `wanted` (see DrawCellChanges).
std::string DrawBlockChanges(const BlockGrid& shown, const BlockGrid& wanted);

}  // namespace display
