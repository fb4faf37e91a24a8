#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "flikka/AdapterGeometry.h"

// Draws the adapter's screen as Unicode braille on a character terminal. A
// braille cell holds 2 x 4 dots; as a terminal cell is about twice as high as
// wide, the dots are square, and the picture is given the 4:3 shape of the
// monitor both adapters filled, centred in the terminal. Each dot is lit when
// any pixel it covers is lit, so one-pixel lines survive the shrinking.

namespace platform {

// The dots of one braille cell: bit (column * 3 + row) for rows 0-2, then
// bits 6 and 7 for row 3; 0 is drawn as a blank.
struct CellGrid {
  int columns = 0;
  int rows = 0;
  std::vector<std::uint8_t> cells;  // row by row
};

// Where the picture lands in a terminal of `columns` x `rows` cells.
struct PictureArea {
  int left = 0;  // first cell column
  int top = 0;   // first cell row
  int dot_width = 0;
  int dot_height = 0;
};

PictureArea FitPicture(int columns, int rows);

// The terminal's cells for the screen memory `memory` of adapter `g`.
CellGrid RenderScreen(const AdapterGeometry& g, const std::uint8_t* memory, int columns, int rows);

// The terminal output that turns `shown` into `wanted`: only the changed
// cells, each run of them after one cursor move. When `shown` has another
// size (or is the empty grid) the terminal is cleared and every lit cell
// written.
std::string DrawChanges(const CellGrid& shown, const CellGrid& wanted);

}  // namespace platform
