#pragma once

#include <cstdint>
#include <vector>

#include "pic/AdapterGeometry.h"
#include "pic/Bitmap.h"

namespace pic {

// Screens and pictures as true pixels, shaped as the monitor showed them.
// Both adapters filled a 4:3 monitor with pixels that are far from square:
// a CGA pixel is 2.4 times as tall as it is wide, a Hercules pixel about
// 1.55 times. A picture for the host keeps that shape; each adapter pixel
// becomes a whole block of host pixels where the room allows (sharp edges,
// every pixel the same size), otherwise the nearest adapter pixel is taken
// for each host pixel. The slide show's displays and animations and
// picmake's pictures at the monitor's shape all scale this way.

// One byte per pixel, row by row; nonzero is lit.
struct PixelBitmap {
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
PixelBitmap ScreenBitmap(const AdapterGeometry& g, const std::uint8_t* memory);

// Packed rows (an image block's, a PBM's) as pixels, and back; pad bits
// past the right edge come back cleared.
PixelBitmap UnpackBitmap(const Bitmap& packed);
Bitmap PackBitmap(const PixelBitmap& pixels);

// The largest 4:3 picture that fits `area_width` x `area_height`, centred,
// unless a picture of whole blocks comes close enough to both the shape
// and that size: then the largest such. Never larger than 4096 x 3072,
// however large the area.
PixelPlacement PlacePixels(int source_width, int source_height, int area_width, int area_height);

// `source` scaled to `width` x `height`: host pixel (x, y) shows source
// pixel (x * source.width / width, y * source.height / height), rounded down.
// With whole blocks this makes every block one source pixel.
PixelBitmap ScaleBitmap(const PixelBitmap& source, int width, int height);

// The height in square pixels of `height` scan lines of adapter `g`, its
// width kept: the whole screen becomes 4:3 (CGA 640 x 480, Hercules
// 720 x 540). Rounded to the nearest line, at least 1.
int MonitorHeight(const AdapterGeometry& g, int height);

// `picture`, made for adapter `g`, as the monitor showed it, in square
// pixels: its width kept, its height MonitorHeight.
PixelBitmap MonitorView(const AdapterGeometry& g, const PixelBitmap& picture);

}  // namespace pic
