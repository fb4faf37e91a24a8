#include "flikka/platform/TermRender.h"

#include <algorithm>

#include "flikka/platform/ScreenDrawing.h"

namespace platform {

namespace {

// Bit of the braille pattern for the dot at (dx, dy) inside a cell.
std::uint8_t BrailleBit(int dx, int dy) {
  static constexpr std::uint8_t kBits[4][2] = {
      {0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
  return kBits[dy][dx];
}

// Source pixels [first, last) covered by dot `d` of `dots` across `pixels`;
// at least one pixel, also where the terminal has more dots than the
// adapter pixels.
void DotSpan(int d, int dots, int pixels, int& first, int& last) {
  first = static_cast<int>(static_cast<long long>(d) * pixels / dots);
  last = static_cast<int>(static_cast<long long>(d + 1) * pixels / dots);
  last = std::max(last, first + 1);
}

bool AnyLit(const AdapterGeometry& g, const std::uint8_t* memory, int x0, int x1, int y0, int y1) {
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (PixelAt(g, memory, x, y)) return true;
    }
  }
  return false;
}

void AppendBraille(std::string& out, std::uint8_t pattern) {
  if (pattern == 0) {
    out += ' ';
    return;
  }
  // U+2800 + pattern in UTF-8: E2, A0 + top two bits, 80 + low six bits.
  out += static_cast<char>(0xE2);
  out += static_cast<char>(0xA0 | (pattern >> 6));
  out += static_cast<char>(0x80 | (pattern & 0x3F));
}

void AppendMove(std::string& out, int row, int column) {
  out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

}  // namespace

PictureArea FitPicture(int columns, int rows) {
  PictureArea area;
  if (columns <= 0 || rows <= 0) return area;
  area.dot_width = std::min(columns * 2, rows * 4 * 4 / 3);
  area.dot_height = std::min(rows * 4, (area.dot_width * 3 + 2) / 4);
  area.left = (columns - (area.dot_width + 1) / 2) / 2;
  area.top = (rows - (area.dot_height + 3) / 4) / 2;
  return area;
}

CellGrid RenderScreen(const AdapterGeometry& g, const std::uint8_t* memory, int columns, int rows) {
  CellGrid grid;
  if (columns <= 0 || rows <= 0) return grid;
  grid.columns = columns;
  grid.rows = rows;
  grid.cells.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0);
  const PictureArea area = FitPicture(columns, rows);
  for (int dy = 0; dy < area.dot_height; ++dy) {
    int y0, y1;
    DotSpan(dy, area.dot_height, g.height, y0, y1);
    for (int dx = 0; dx < area.dot_width; ++dx) {
      int x0, x1;
      DotSpan(dx, area.dot_width, g.width, x0, x1);
      if (!AnyLit(g, memory, x0, x1, y0, y1)) continue;
      const std::size_t cell = static_cast<std::size_t>(area.top + dy / 4) * columns +
                               static_cast<std::size_t>(area.left + dx / 2);
      grid.cells[cell] |= BrailleBit(dx % 2, dy % 4);
    }
  }
  return grid;
}

std::string DrawChanges(const CellGrid& shown, const CellGrid& wanted) {
  const bool redraw = shown.columns != wanted.columns || shown.rows != wanted.rows;
  std::string out;
  if (redraw) out += "\x1b[2J";
  for (int r = 0; r < wanted.rows; ++r) {
    bool in_run = false;
    for (int c = 0; c < wanted.columns; ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * wanted.columns + c;
      const bool changed = redraw ? wanted.cells[i] != 0 : wanted.cells[i] != shown.cells[i];
      if (!changed) {
        in_run = false;
        continue;
      }
      if (!in_run) AppendMove(out, r, c);
      in_run = true;
      AppendBraille(out, wanted.cells[i]);
    }
  }
  return out;
}

}  // namespace platform
