#pragma once

#include <cstdint>
#include <string>

#include "display/CellPicture.h"

// A picture drawn as Unicode braille on a character terminal: a braille
// cell holds 2 x 4 dots, so a terminal of 200 x 60 cells shows 400 x 240.

namespace display {

// A braille cell's pattern: bit (column * 3 + row) for rows 0-2, then bits
// 6 and 7 for row 3.
extern const CellShape kBrailleCell;

// The cells of `picture` drawn into `area` (see RenderPictureCells).
CellGrid RenderBraille(const Picture& picture, int columns, int rows, const PictureArea& area,
                       Rgb background = kBlack);

// The terminal output that turns `shown` into `wanted` (see DrawCellChanges).
std::string DrawBrailleChanges(const CellGrid& shown, const CellGrid& wanted);

}  // namespace display
