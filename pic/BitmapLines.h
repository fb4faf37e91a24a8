#pragma once

#include <cstddef>

#include "pic/Bitmap.h"

namespace pic {

// Drawing into a two-level picture at its own pixels: lines one pixel wide,
// each pixel lit or not, with no shades a screen of one bit could not show.

// A bitmap of `width` x `height` pixels, none lit.
Bitmap BlankBitmap(std::size_t width, std::size_t height);

bool PixelIsLit(const Bitmap& image, long x, long y);
void LightPixel(Bitmap& image, long x, long y);

// The pixels a line may light, edges included.
struct PixelRect {
  long left = 0, top = 0, right = -1, bottom = -1;
};

// Lights the pixels of a Bresenham walk from (x0, y0) to (x1, y1), both
// ends included, where they lie in `clip` (and in the bitmap): one pixel in
// each column of a flat line and in each row of a steep one, so the line is
// unbroken and one pixel thick. The walk passes every pixel between the
// ends, so callers keep the ends near the bitmap.
void DrawPixelLine(Bitmap& image, long x0, long y0, long x1, long y1, const PixelRect& clip);

}  // namespace pic
