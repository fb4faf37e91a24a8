#include "pic/PixelScale.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace pic {

namespace {

// How far a picture of whole blocks may stray from 4:3, in parts of 100:
// CGA blocks of 2 x 5 (1280 x 1000) are 4 % too narrow, Hercules blocks of
// 2 x 3 (1440 x 1044) 3.4 % too wide; nobody sees that, while uneven
// pixel sizes show on every line of text.
constexpr long long kShapeTolerancePercent = 5;
// And how much smaller than the plain 4:3 picture it may be.
constexpr long long kMinimumWidthPercent = 75;

// A picture is never drawn larger than this, whatever room the host
// reports: 6.4 times the width of either adapter, the full height of a 4K
// or 5K screen. A frame of it still takes only a few megabytes, where an
// area as large as a terminal can claim would take gigabytes.
constexpr long long kMaxPictureWidth = 4096;
constexpr long long kMaxPictureHeight = 3072;

bool CloseToFourByThree(long long width, long long height) {
  // |width / height - 4/3| <= 4/3 * tolerance
  return std::llabs(3 * width - 4 * height) * 100 <= 4 * height * kShapeTolerancePercent;
}

}  // namespace

PixelPlacement PlacePixels(int source_width, int source_height, int area_width, int area_height) {
  PixelPlacement p;
  if (source_width <= 0 || source_height <= 0 || area_width <= 0 || area_height <= 0) return p;
  const long long room_width = std::min<long long>(area_width, kMaxPictureWidth);
  const long long room_height = std::min<long long>(area_height, kMaxPictureHeight);
  const long long fit_width = std::min(room_width, room_height * 4 / 3);
  const long long fit_height = std::min(room_height, (fit_width * 3 + 2) / 4);
  p.width = static_cast<int>(fit_width);
  p.height = static_cast<int>(fit_height);
  long long best = 0;
  for (long long sx = 1; sx * source_width <= room_width; ++sx) {
    for (long long sy = 1; sy * source_height <= room_height; ++sy) {
      const long long w = sx * source_width;
      const long long h = sy * source_height;
      if (!CloseToFourByThree(w, h) || w * h <= best) continue;
      if (w * 100 < fit_width * kMinimumWidthPercent) continue;
      best = w * h;
      p.width = static_cast<int>(w);
      p.height = static_cast<int>(h);
    }
  }
  p.left = (area_width - p.width) / 2;
  p.top = (area_height - p.height) / 2;
  return p;
}

PixelBitmap ScreenBitmap(const AdapterGeometry& g, const std::uint8_t* memory) {
  PixelBitmap out;
  out.width = g.width;
  out.height = g.height;
  out.pixels.resize(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height));
  std::uint8_t* to = out.pixels.data();
  for (int y = 0; y < g.height; ++y) {
    const std::uint8_t* line = memory + LineOffset(g, y);
    for (int x = 0; x < g.width; ++x) *to++ = (line[x / 8] >> (7 - x % 8)) & 1;
  }
  return out;
}

PixelBitmap ScaleBitmap(const PixelBitmap& source, int width, int height) {
  PixelBitmap out;
  if (width <= 0 || height <= 0 || source.width <= 0 || source.height <= 0) return out;
  out.width = width;
  out.height = height;
  out.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  std::vector<int> column(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) {
    column[static_cast<std::size_t>(x)] =
        static_cast<int>(static_cast<long long>(x) * source.width / width);
  }
  int last_row = -1;
  for (int y = 0; y < height; ++y) {
    const int sy = static_cast<int>(static_cast<long long>(y) * source.height / height);
    std::uint8_t* row = out.pixels.data() + static_cast<std::size_t>(y) * width;
    if (sy == last_row) {
      std::memcpy(row, row - width, static_cast<std::size_t>(width));
      continue;
    }
    const std::uint8_t* from = source.pixels.data() + static_cast<std::size_t>(sy) * source.width;
    for (int x = 0; x < width; ++x) row[x] = from[column[static_cast<std::size_t>(x)]];
    last_row = sy;
  }
  return out;
}

PixelBitmap UnpackBitmap(const Bitmap& packed) {
  PixelBitmap out;
  out.width = static_cast<int>(packed.width);
  out.height = static_cast<int>(packed.height);
  out.pixels.resize(packed.width * packed.height);
  const std::size_t row_bytes = (packed.width + 7) / 8;
  std::uint8_t* to = out.pixels.data();
  for (std::size_t y = 0; y < packed.height; ++y) {
    const std::uint8_t* row = packed.rows.data() + y * row_bytes;
    for (std::size_t x = 0; x < packed.width; ++x) *to++ = (row[x / 8] >> (7 - x % 8)) & 1;
  }
  return out;
}

Bitmap PackBitmap(const PixelBitmap& pixels) {
  Bitmap out;
  out.width = static_cast<std::size_t>(pixels.width);
  out.height = static_cast<std::size_t>(pixels.height);
  const std::size_t row_bytes = (out.width + 7) / 8;
  out.rows.assign(row_bytes * out.height, 0);
  const std::uint8_t* from = pixels.pixels.data();
  for (std::size_t y = 0; y < out.height; ++y) {
    std::uint8_t* row = out.rows.data() + y * row_bytes;
    for (std::size_t x = 0; x < out.width; ++x) {
      if (*from++ != 0) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  }
  return out;
}

int MonitorHeight(const AdapterGeometry& g, int height) {
  // height * (3/4 of the width) / the scan lines, to the nearest line.
  const long long scaled = static_cast<long long>(height) * 3 * g.width;
  const long long lines = 4LL * g.height;
  return static_cast<int>(std::max(1LL, (2 * scaled + lines) / (2 * lines)));
}

PixelBitmap MonitorView(const AdapterGeometry& g, const PixelBitmap& picture) {
  return ScaleBitmap(picture, picture.width, MonitorHeight(g, picture.height));
}

}  // namespace pic
