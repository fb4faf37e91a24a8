/*
 * Splits a host pixel position into its terminal cell and the offset within it.
 */
#include "flikka/platform/PixelScale.h"

namespace platform {

CellPosition CellAt(int x, int y, int cell_width, int cell_height) {
  CellPosition at;
  // Cell sizes of zero or less give the all-zero position.
  if (cell_width <= 0 || cell_height <= 0) return at;
  at.column = x / cell_width;
  at.row = y / cell_height;
  at.x_offset = x % cell_width;
  at.y_offset = y % cell_height;
  return at;
}

}  // namespace platform
