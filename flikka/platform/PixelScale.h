#pragma once

#include "pic/PixelScale.h"

// The screen as true pixels (pic/PixelScale.h) and where they fall among a
// terminal's character cells.

namespace platform {

using Bitmap = ::PixelBitmap;
using ::PixelPlacement;
using ::PlacePixels;
using ::ScaleBitmap;
using ::ScreenBitmap;

// A terminal cell and a pixel offset inside it.
struct CellPosition {
  int column = 0;  // from 0
  int row = 0;
  int x_offset = 0;
  int y_offset = 0;
};

// The cell holding host pixel (`x`, `y`) for cells of `cell_width` x
// `cell_height` pixels.
CellPosition CellAt(int x, int y, int cell_width, int cell_height);

}  // namespace platform
