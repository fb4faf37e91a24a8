#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// The screen drawn with text characters whose glyphs are small dot patterns
// (braille, half blocks). A terminal cell is about twice as high as wide, so
// a cell holding `across` x `down` dots with down = 2 * across has square
// dots; the picture is given the 4:3 shape of the monitor both adapters
// filled, centred in the terminal. Each dot is lit when any pixel it covers
// is lit, so one-pixel lines survive the shrinking.

namespace platform {

// The dots of a cell and the bit each one sets in the cell's pattern.
struct CellShape {
  int across;
  int down;
  std::uint8_t (*bit)(int dx, int dy);
};

// One dot pattern per cell, row by row; 0 is drawn as a blank.
struct CellGrid {
  int columns = 0;
  int rows = 0;
  std::vector<std::uint8_t> cells;
};

// Where the picture lands in a terminal of `columns` x `rows` cells.
struct PictureArea {
  int left = 0;  // first cell column
  int top = 0;   // first cell row
  int dot_width = 0;
  int dot_height = 0;
};

PictureArea FitCells(int columns, int rows, const CellShape& shape);

// Source pixels [first, last) under dot `d` of `dots` across `pixels`; at
// least one pixel, also where the terminal has more dots than the adapter
// pixels.
inline void DotSpan(int d, int dots, int pixels, int& first, int& last) {
  first = static_cast<int>(static_cast<long long>(d) * pixels / dots);
  last = std::max(static_cast<int>(static_cast<long long>(d + 1) * pixels / dots), first + 1);
}

// The cells for a `width` x `height` screen whose pixel (x, y) is lit when
// `lit(x, y)` says so.
template <typename Lit>
CellGrid RenderCells(Lit lit, int width, int height, int columns, int rows,
                     const CellShape& shape) {
  CellGrid grid;
  if (columns <= 0 || rows <= 0) return grid;
  grid.columns = columns;
  grid.rows = rows;
  grid.cells.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0);
  if (width <= 0 || height <= 0) return grid;
  const PictureArea area = FitCells(columns, rows, shape);
  auto any_lit = [&lit](int x0, int x1, int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        if (lit(x, y)) return true;
      }
    }
    return false;
  };
  for (int dy = 0; dy < area.dot_height; ++dy) {
    int y0, y1;
    DotSpan(dy, area.dot_height, height, y0, y1);
    for (int dx = 0; dx < area.dot_width; ++dx) {
      int x0, x1;
      DotSpan(dx, area.dot_width, width, x0, x1);
      if (!any_lit(x0, x1, y0, y1)) continue;
      const std::size_t cell =
          static_cast<std::size_t>(area.top + dy / shape.down) * static_cast<std::size_t>(columns) +
          static_cast<std::size_t>(area.left + dx / shape.across);
      grid.cells[cell] |= shape.bit(dx % shape.across, dy % shape.down);
    }
  }
  return grid;
}

// The terminal output that turns `shown` into `wanted`: only the changed
// cells, each run of them after one cursor move, each cell's glyph appended
// by `glyph`. When `shown` has another size (or is the empty grid) the
// terminal is cleared and every lit cell written.
std::string DrawCellChanges(const CellGrid& shown, const CellGrid& wanted,
                            void (*glyph)(std::string& out, std::uint8_t pattern));

}  // namespace platform
