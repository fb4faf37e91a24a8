#include "flikka/platform/HalfBlocks.h"

#include <algorithm>

namespace platform {

namespace {

// Source pixels [first, last) under dot `d` of `dots`; at least one.
void DotSpan(int d, int dots, int pixels, int& first, int& last) {
  first = static_cast<int>(static_cast<long long>(d) * pixels / dots);
  last = std::max(static_cast<int>(static_cast<long long>(d + 1) * pixels / dots), first + 1);
}

bool AnyLit(const Bitmap& screen, int x0, int x1, int y0, int y1) {
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (screen.Lit(x, y)) return true;
    }
  }
  return false;
}

void AppendGlyph(std::string& out, std::uint8_t cell) {
  static constexpr const char* kGlyphs[4] = {" ", "\xe2\x96\x80", "\xe2\x96\x84", "\xe2\x96\x88"};
  out += kGlyphs[cell & 3];
}

}  // namespace

BlockGrid RenderBlocks(const Bitmap& screen, int columns, int rows) {
  BlockGrid grid;
  if (columns <= 0 || rows <= 0) return grid;
  grid.columns = columns;
  grid.rows = rows;
  grid.cells.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0);
  if (screen.width <= 0 || screen.height <= 0) return grid;
  const int dot_width = std::min(columns, rows * 2 * 4 / 3);
  const int dot_height = std::min(rows * 2, (dot_width * 3 + 2) / 4);
  const int left = (columns - dot_width) / 2;
  const int top = (rows - (dot_height + 1) / 2) / 2;
  for (int dy = 0; dy < dot_height; ++dy) {
    int y0, y1;
    DotSpan(dy, dot_height, screen.height, y0, y1);
    for (int dx = 0; dx < dot_width; ++dx) {
      int x0, x1;
      DotSpan(dx, dot_width, screen.width, x0, x1);
      if (!AnyLit(screen, x0, x1, y0, y1)) continue;
      const std::size_t cell =
          static_cast<std::size_t>(top + dy / 2) * static_cast<std::size_t>(columns) +
          static_cast<std::size_t>(left + dx);
      grid.cells[cell] |= static_cast<std::uint8_t>(1u << (dy % 2));
    }
  }
  return grid;
}

std::string DrawBlockChanges(const BlockGrid& shown, const BlockGrid& wanted) {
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
      if (!in_run) out += "\x1b[" + std::to_string(r + 1) + ";" + std::to_string(c + 1) + "H";
      in_run = true;
      AppendGlyph(out, wanted.cells[i]);
    }
  }
  return out;
}

}  // namespace platform
