#pragma once

#include <cstdint>
#include <vector>

#include "pic/AdapterGeometry.h"

// The emulated screen as true pixels, for the displays that can show them
// (terminal graphics and the window). Both adapters filled a 4:3 monitor
// with pixels that are far from square: a CGA pixel is 2.4 times as tall as
// it is wide, a Hercules pixel about 1.55 times. The picture on the host
// keeps that 4:3 shape; each emulated pixel becomes a whole block of host
// pixels where the room allows (sharp edges, every pixel the same size),
// otherwise the nearest emulated pixel is taken for each host pixel.

namespace platform {

// One byte per pixel, row by row; nonzero is lit.
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  bool Lit(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)] != 0;
  }
};

// Where the picture goes inside a host area, in host pixels.
struct PixelPlacement {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// The adapter's screen memory as pixels.
Bitmap ScreenBitmap(const AdapterGeometry& g, const std::uint8_t* memory);

// The largest 4:3 picture that fits `area_width` x `area_height`, centred,
// unless a picture of whole blocks comes close enough to both the shape
// and that size: then the largest such. Never larger than 4096 x 3072,
// however large the area.
PixelPlacement PlacePixels(int source_width, int source_height, int area_width, int area_height);

// `source` scaled to `width` x `height`: host pixel (x, y) shows source
// pixel (x * source.width / width, y * source.height / height), rounded down.
// With whole blocks this makes every block one source pixel.
Bitmap ScaleBitmap(const Bitmap& source, int width, int height);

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
