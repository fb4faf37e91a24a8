/*
 * Half-block drawing on the generic cell code: each cell holds one column of two dots, bit 0 the
 * upper and bit 1 the lower, and the two bits pick the glyph.
 */
#include "flikka/platform/HalfBlocks.h"

namespace platform {

namespace {

std::uint8_t HalfBit(int /*dx*/, int dy) {
  return static_cast<std::uint8_t>(1u << dy);
}

void AppendGlyph(std::string& out, std::uint8_t cell) {
  static constexpr const char* kGlyphs[4] = {" ", "\xe2\x96\x80", "\xe2\x96\x84", "\xe2\x96\x88"};
  // Masking to two bits keeps any pattern inside the four-entry table.
  out += kGlyphs[cell & 3];
}

constexpr CellShape kHalfBlockCell = {1, 2, HalfBit};

}  // namespace

BlockGrid RenderBlocks(const Bitmap& screen, int columns, int rows) {
  return RenderCells([&screen](int x, int y) { return screen.Lit(x, y); }, screen.width,
                     screen.height, columns, rows, kHalfBlockCell);
}

std::string DrawBlockChanges(const BlockGrid& shown, const BlockGrid& wanted) {
  return DrawCellChanges(shown, wanted, AppendGlyph);
}

}  // namespace platform
