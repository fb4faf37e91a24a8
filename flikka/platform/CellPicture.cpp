/*
 * Sizes and centres the dot picture in the terminal, and turns two cell grids into terminal
 * output. RenderCells takes its dot area from FitCells; DrawCellChanges then compares the grid on
 * show with the wanted one.
 */
#include "flikka/platform/CellPicture.h"

namespace platform {

PictureArea FitCells(int columns, int rows, const CellShape& shape) {
  PictureArea area;
  if (columns <= 0 || rows <= 0) return area;
  // Half blocks (1 x 2 dots) in 80 x 24 cells: width min(80, 64) = 64, height min(48, 48) = 48,
  // left (80 - 64) / 2 = 8, top 0.
  area.dot_width = std::min(columns * shape.across, rows * shape.down * 4 / 3);
  area.dot_height = std::min(rows * shape.down, (area.dot_width * 3 + 2) / 4);
  area.left = (columns - (area.dot_width + shape.across - 1) / shape.across) / 2;
  area.top = (rows - (area.dot_height + shape.down - 1) / shape.down) / 2;
  return area;
}

std::string DrawCellChanges(const CellGrid& shown, const CellGrid& wanted,
                            void (*glyph)(std::string& out, std::uint8_t pattern)) {
  const bool redraw = shown.columns != wanted.columns || shown.rows != wanted.rows;
  std::string out;
  if (redraw) out += "\x1b[2J";
  for (int r = 0; r < wanted.rows; ++r) {
    bool in_run = false;
    for (int c = 0; c < wanted.columns; ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * static_cast<std::size_t>(wanted.columns) +
                            static_cast<std::size_t>(c);
      const bool changed = redraw ? wanted.cells[i] != 0 : wanted.cells[i] != shown.cells[i];
      if (!changed) {
        in_run = false;
        continue;
      }
      // A 1-based cursor move opens each run; the later glyphs of the run rely on the cursor
      // moving on one cell per glyph.
      if (!in_run) out += "\x1b[" + std::to_string(r + 1) + ";" + std::to_string(c + 1) + "H";
      in_run = true;
      glyph(out, wanted.cells[i]);
    }
  }
  return out;
}

}  // namespace platform
