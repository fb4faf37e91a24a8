#include "display/TermSize.h"

#include <algorithm>

#include "display/Terminal.h"

namespace display {

namespace {

// What a terminal or the kernel says of its size is believed only within
// these bounds: more cells than any screen holds, cells larger than any
// font, or an area beyond what the kernel can even express are a broken
// or hostile answer, and must neither overflow the arithmetic nor size the
// pictures.
constexpr long long kMaxColumns = 2048;
constexpr long long kMaxRows = 1024;
constexpr long long kMaxCellPixels = 256;
constexpr long long kMaxAreaPixels = 65535;
// Where the terminal tells no pixel size, cells are taken as this.
constexpr int kGuessedCellWidth = 8;
constexpr int kGuessedCellHeight = 16;

int Bounded(long long value, long long largest) {
  return static_cast<int>(std::clamp(value, 1LL, largest));
}

}  // namespace

TerminalArea MeasureTerminal(const ProbeAnswers& a) {
  TerminalArea area;
  int told_columns = 80, told_rows = 24;
  TerminalSize(told_columns, told_rows);
  area.columns = Bounded(told_columns, kMaxColumns);
  area.rows = Bounded(told_rows, kMaxRows);
  long long width = 0, height = 0;
  int told_width = 0, told_height = 0;
  if (TerminalPixelSize(told_width, told_height)) {
    width = told_width;
    height = told_height;
  } else if (a.cell_width > 0) {
    width = area.columns * std::min<long long>(a.cell_width, kMaxCellPixels);
    height = area.rows * std::min<long long>(a.cell_height, kMaxCellPixels);
  } else if (a.text_width > 0) {
    width = a.text_width;
    height = a.text_height;
  } else {
    width = area.columns * kGuessedCellWidth;
    height = area.rows * kGuessedCellHeight;
  }
  area.pixel_width = Bounded(width, kMaxAreaPixels);
  area.pixel_height = Bounded(height, kMaxAreaPixels);
  return area;
}

}  // namespace display
