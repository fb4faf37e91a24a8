/*
 * Draws a picture with two dots a cell, one above the other. A two-colour picture, or one whose
 * pixels don't match its size, goes through the generic RenderPictureCells with kHalfBlockCell. A
 * whole colour picture is sampled here instead: each cell of the area gets pattern 1, its upper
 * dot's colour as foreground and its lower dot's as background. DrawBlockChanges hands AppendGlyph
 * to DrawCellChanges, which decides what to rewrite.
 */
#include "display/HalfBlocks.h"

namespace display {

namespace {

// The cell is one dot wide, so dx is ignored: dy 0 sets bit 0 (value 1), dy 1 sets bit 1 (value
// 2).
std::uint8_t HalfBit(int /*dx*/, int dy) {
  return static_cast<std::uint8_t>(1u << dy);
}

void AppendGlyph(std::string& out, std::uint8_t cell) {
  static constexpr const char* kGlyphs[4] = {" ", "\xe2\x96\x80", "\xe2\x96\x84", "\xe2\x96\x88"};
  // Masking with 3 keeps any pattern inside the four-entry table; pattern 0 is the blank.
  out += kGlyphs[cell & 3];
}

// The colour of dot (dx, dy) of `area`: the picture's pixel at the middle of
// the dot's span.
Rgb DotColour(const Picture& p, const PictureArea& area, int dx, int dy) {
  int x0, x1, y0, y1;
  DotSpan(dx, area.dot_width, p.width, x0, x1);
  DotSpan(dy, area.dot_height, p.height, y0, y1);
  // One pixel at the middle of the span, not a mean: span [4,7) gives pixel 5, a one-pixel span
  // [4,5) gives 4.
  return p.ColourAt((x0 + x1 - 1) / 2, (y0 + y1 - 1) / 2);
}

}  // namespace

const CellShape kHalfBlockCell = {1, 2, HalfBit};

BlockGrid RenderBlocks(const Picture& picture, int columns, int rows, const PictureArea& area,
                       Rgb background) {
  if (picture.form == PixelForm::kTwoColour || !PictureIsWhole(picture)) {
    return RenderPictureCells(picture, columns, rows, kHalfBlockCell, area, background);
  }
  BlockGrid grid;
  if (columns <= 0 || rows <= 0) return grid;
  grid.columns = columns;
  grid.rows = rows;
  const std::size_t count = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
  grid.cells.assign(count, 0);
  // Cells outside the area keep pattern 0 with both colours `background`.
  grid.foreground.assign(count, background);
  grid.background.assign(count, background);
  if (picture.width <= 0 || picture.height <= 0) return grid;
  // Dots go in pairs, so an odd last dot row is left undrawn: a dot_height of 5 fills two cell
  // rows.
  for (int dy = 0; dy + 1 < area.dot_height; dy += 2) {
    for (int dx = 0; dx < area.dot_width; ++dx) {
      const std::size_t cell =
          static_cast<std::size_t>(area.top + dy / 2) * static_cast<std::size_t>(columns) +
          static_cast<std::size_t>(area.left + dx);
      grid.cells[cell] = 1;
      grid.foreground[cell] = DotColour(picture, area, dx, dy);
      grid.background[cell] = DotColour(picture, area, dx, dy + 1);
    }
  }
  return grid;
}

std::string DrawBlockChanges(const BlockGrid& shown, const BlockGrid& wanted) {
  return DrawCellChanges(shown, wanted, AppendGlyph);
}

}  // namespace display
