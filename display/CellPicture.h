#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "display/Picture.h"

// A picture drawn with text characters whose glyphs are small dot patterns
// (braille, half blocks). A terminal cell is about twice as high as wide, so
// a cell holding `across` x `down` dots with down = 2 * across has square
// dots. Where a dot covers several pixels it is lit when any of them is,
// so one-pixel lines survive the shrinking.

namespace display {

// The dots of a cell and the bit each one sets in the cell's pattern.
struct CellShape {
  int across;
  int down;
  std::uint8_t (*bit)(int dx, int dy);
};

// One dot pattern per cell, row by row; 0 is drawn as a blank. Cells of a
// colour picture carry their colours too (foreground for the dots,
// background behind them); cells of a two-colour picture leave both empty
// and are drawn in the colours already set.
struct CellGrid {
  int columns = 0;
  int rows = 0;
  std::vector<std::uint8_t> cells;
  std::vector<Rgb> foreground;
  std::vector<Rgb> background;
};

// Where the picture lands in a terminal of `columns` x `rows` cells.
struct PictureArea {
  int left = 0;  // first cell column
  int top = 0;   // first cell row
  int dot_width = 0;
  int dot_height = 0;
};

// The largest area of the shape `aspect_width`:`aspect_height` that fits,
// centred.
PictureArea FitCells(int columns, int rows, const CellShape& shape, int aspect_width,
                     int aspect_height);
// Every cell of the terminal.
PictureArea FillCells(int columns, int rows, const CellShape& shape);

// Source pixels [first, last) under dot `d` of `dots` across `pixels`; at
// least one pixel, also where the terminal has more dots than the picture
// pixels.
inline void DotSpan(int d, int dots, int pixels, int& first, int& last) {
  first = static_cast<int>(static_cast<long long>(d) * pixels / dots);
  last = std::max(static_cast<int>(static_cast<long long>(d + 1) * pixels / dots), first + 1);
}

// The cells for a `width` x `height` picture whose pixel (x, y) is lit when
// `lit(x, y)` says so, drawn into `area`.
template <typename Lit>
CellGrid RenderCells(Lit lit, int width, int height, int columns, int rows, const CellShape& shape,
                     const PictureArea& area) {
  CellGrid grid;
  if (columns <= 0 || rows <= 0) return grid;
  grid.columns = columns;
  grid.rows = rows;
  grid.cells.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0);
  if (width <= 0 || height <= 0) return grid;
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

// The cells for a colour picture: a dot is lit where a pixel under it is
// not `background`, and each cell's dots take the mean colour of its lit
// pixels. A two-colour picture gives the plain cells of RenderCells.
CellGrid RenderPictureCells(const Picture& picture, int columns, int rows, const CellShape& shape,
                            const PictureArea& area, Rgb background);

// The SGR sequence setting 24-bit foreground and background colours.
std::string ColourSequence(Rgb foreground, Rgb background);

// The terminal output that turns `shown` into `wanted`: only the changed
// cells, each run of them after one cursor move, each cell's glyph appended
// by `glyph` (after its colours, where the cells carry them). When `shown`
// has another size (or is the empty grid) the terminal is cleared and every
// lit or coloured cell written.
std::string DrawCellChanges(const CellGrid& shown, const CellGrid& wanted,
                            void (*glyph)(std::string& out, std::uint8_t pattern));

}  // namespace display
