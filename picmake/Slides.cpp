/*
 * Makes and composes 1-bit bitmaps whose rows hold pixels most significant bit first, each row
 * padded to ImageRowBytes(width) bytes. FilledBitmap gives a uniform screen, PasteBitmap copies
 * pixels bit by bit at any column, and CentredStart works out where a side starts when centred.
 */
#include "picmake/Slides.h"

#include <cstdint>

#include "pic/PicFormat.h"

using pic::Bitmap;
using pic::ImageRowBytes;

Bitmap FilledBitmap(std::size_t width, std::size_t height, bool lit) {
  Bitmap bitmap;
  bitmap.width = width;
  bitmap.height = height;
  const std::size_t row_bytes = ImageRowBytes(width);
  bitmap.rows.assign(row_bytes * height, lit ? 0xFF : 0x00);
  if (lit && width % 8 != 0) {
    // Only the real pixels of the last byte are lit: a width of 10 leaves 2, and 0xFF shifted left
    // by 6 and cut to a byte is 0xC0.
    const auto last = static_cast<std::uint8_t>(0xFF << (8 - width % 8));
    for (std::size_t y = 0; y < height; ++y) bitmap.rows[y * row_bytes + row_bytes - 1] = last;
  }
  return bitmap;
}

void PasteBitmap(Bitmap& into, const Bitmap& image, std::size_t x, std::size_t y) {
  const std::size_t into_row_bytes = ImageRowBytes(into.width);
  const std::size_t image_row_bytes = ImageRowBytes(image.width);
  for (std::size_t row = 0; row < image.height; ++row) {
    const std::uint8_t* from = image.rows.data() + row * image_row_bytes;
    std::uint8_t* to = into.rows.data() + (y + row) * into_row_bytes;
    for (std::size_t i = 0; i < image.width; ++i) {
      // Source bit i lies in byte i/8, counted from the top bit.
      const bool lit = (from[i / 8] >> (7 - i % 8)) & 1;
      const std::size_t px = x + i;
      const auto mask = static_cast<std::uint8_t>(0x80u >> (px % 8));
      // Each destination bit is set or cleared alone, so neighbours sharing its byte are kept and
      // x need not be a multiple of 8.
      to[px / 8] = static_cast<std::uint8_t>(lit ? to[px / 8] | mask : to[px / 8] & ~mask);
    }
  }
}

int CentredStart(int origin, std::size_t span, std::size_t side) {
  const std::int64_t spare = static_cast<std::int64_t>(span) - static_cast<std::int64_t>(side);
  // Floor division, so a side one pixel too long starts one pixel early.
  const std::int64_t half = spare >= 0 ? spare / 2 : -((-spare + 1) / 2);
  return static_cast<int>(origin + half);
}
