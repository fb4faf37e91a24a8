#pragma once

#include <cstdint>
#include <string>

#include "flikka/platform/CellPicture.h"
#include "pic/AdapterGeometry.h"

// Draws the adapter's screen as Unicode braille on a character terminal: a
// braille cell holds 2 x 4 dots.

namespace platform {

// A braille cell's pattern: bit (column * 3 + row) for rows 0-2, then bits
// 6 and 7 for row 3.
extern const CellShape kBrailleCell;

// Where the picture lands in a terminal of `columns` x `rows` cells.
PictureArea FitPicture(int columns, int rows);

// The terminal's cells for the screen memory `memory` of adapter `g`.
CellGrid RenderScreen(const AdapterGeometry& g, const std::uint8_t* memory, int columns, int rows);

// The terminal output that turns `shown` into `wanted` (see DrawCellChanges).
std::string DrawChanges(const CellGrid& shown, const CellGrid& wanted);

}  // namespace platform
