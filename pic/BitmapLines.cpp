/*
 * Sets and tests single pixels of a packed Bitmap and draws one-pixel lines with Bresenham's
 * integer error walk. Coordinates outside the bitmap are ignored when lighting and read as unlit,
 * so callers need not clip to the bitmap.
 */
#include "pic/BitmapLines.h"

#include <cstdlib>

namespace pic {

Bitmap BlankBitmap(std::size_t width, std::size_t height) {
  Bitmap image;
  image.width = width;
  image.height = height;
  image.rows.assign(height * ((width + 7) / 8), 0);
  return image;
}

namespace {

bool InBitmap(const Bitmap& image, long x, long y) {
  return x >= 0 && y >= 0 && static_cast<std::size_t>(x) < image.width &&
         static_cast<std::size_t>(y) < image.height;
}

// For width 13 (2 bytes a row), pixel (9, 3) lies in byte 3 * 2 + 1 = 7, at bit 7 - 9 % 8 = 6.
std::size_t ByteOf(const Bitmap& image, long x, long y) {
  return static_cast<std::size_t>(y) * ((image.width + 7) / 8) + static_cast<std::size_t>(x) / 8;
}

}  // namespace

bool PixelIsLit(const Bitmap& image, long x, long y) {
  if (!InBitmap(image, x, y)) return false;
  return (image.rows[ByteOf(image, x, y)] >> (7 - x % 8)) & 1;
}

void LightPixel(Bitmap& image, long x, long y) {
  if (!InBitmap(image, x, y)) return;
  image.rows[ByteOf(image, x, y)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
}

void DrawPixelLine(Bitmap& image, long x0, long y0, long x1, long y1, const PixelRect& clip) {
  // dy is kept negative so that one error term serves both axes. From (0,0) to (3,1), the walk
  // lights (0,0), (1,0), (2,1), (3,1).
  const long dx = std::labs(x1 - x0), dy = -std::labs(y1 - y0);
  const long step_x = x0 < x1 ? 1 : -1, step_y = y0 < y1 ? 1 : -1;
  long error = dx + dy;
  for (;;) {
    if (x0 >= clip.left && x0 <= clip.right && y0 >= clip.top && y0 <= clip.bottom) {
      LightPixel(image, x0, y0);
    }
    // The test comes after lighting, so the end point is included and a zero-length line lights
    // one pixel.
    if (x0 == x1 && y0 == y1) return;
    const long twice = 2 * error;
    if (twice >= dy) error += dy, x0 += step_x;
    if (twice <= dx) error += dx, y0 += step_y;
  }
}

}  // namespace pic
