// One-pixel lines in a bitmap: in every direction the walk lights both ends
// and one pixel per step along its longer side, each touching the last, and
// nothing outside the clip.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "pic/BitmapLines.h"

using pic::Bitmap;
using pic::BlankBitmap;
using pic::DrawPixelLine;
using pic::PixelIsLit;

namespace {

struct LineCase {
  long x0, y0, x1, y1;
  const char* why;
};

// clang-format off
const LineCase kLines[] = {
    {2, 5, 17, 5, "flat, eastward"},
    {17, 5, 2, 5, "flat, westward"},
    {9, 1, 9, 14, "steep, down"},
    {9, 14, 9, 1, "steep, up"},
    {1, 2, 18, 7, "shallow slant, each octant of it"},
    {18, 7, 1, 2, "shallow slant, back"},
    {1, 13, 18, 8, "shallow slant, rising"},
    {3, 1, 8, 14, "steep slant"},
    {8, 14, 3, 1, "steep slant, back"},
    {12, 1, 4, 14, "steep slant, leaning left"},
    {2, 2, 13, 13, "diagonal"},
    {6, 6, 6, 6, "a point"},
};
// clang-format on

TEST(PixelLines, ConnectedOnePixelPathsBetweenTheirEnds) {
  for (const LineCase& c : kLines) {
    SCOPED_TRACE(c.why);
    Bitmap image = BlankBitmap(20, 16);
    DrawPixelLine(image, c.x0, c.y0, c.x1, c.y1, {0, 0, 19, 15});
    EXPECT_TRUE(PixelIsLit(image, c.x0, c.y0));
    EXPECT_TRUE(PixelIsLit(image, c.x1, c.y1));
    const long steps = std::max(std::labs(c.x1 - c.x0), std::labs(c.y1 - c.y0));
    long lit = 0;
    bool flat = std::labs(c.x1 - c.x0) >= std::labs(c.y1 - c.y0);
    for (long y = 0; y < 16; ++y) {
      for (long x = 0; x < 20; ++x) {
        if (!PixelIsLit(image, x, y)) continue;
        ++lit;
        // Exactly one pixel in its column (flat) or row (steep).
        long across = 0;
        for (long k = 0; k < (flat ? 16 : 20); ++k) {
          across += flat ? PixelIsLit(image, x, k) : PixelIsLit(image, k, y);
        }
        EXPECT_EQ(across, 1) << x << "," << y;
        bool neighbour = steps == 0;
        for (long dy = -1; dy <= 1; ++dy) {
          for (long dx = -1; dx <= 1; ++dx) {
            neighbour |= (dx || dy) && PixelIsLit(image, x + dx, y + dy);
          }
        }
        EXPECT_TRUE(neighbour) << x << "," << y;
      }
    }
    EXPECT_EQ(lit, steps + 1);
  }
}

// The walk may start and end far off the bitmap; only the clip's pixels
// are lit, and those of the bitmap.
TEST(PixelLines, OnlyTheClipIsLit) {
  Bitmap image = BlankBitmap(20, 16);
  DrawPixelLine(image, -50, 8, 70, 8, {5, 0, 14, 15});
  for (long x = 0; x < 20; ++x) EXPECT_EQ(PixelIsLit(image, x, 8), x >= 5 && x <= 14) << x;
  DrawPixelLine(image, 3, -40, 3, 40, {0, 0, 1000, 1000});
  for (long y = 0; y < 16; ++y) EXPECT_TRUE(PixelIsLit(image, 3, y)) << y;
  // Pad bits past the right edge of a row stay clear.
  Bitmap narrow = BlankBitmap(13, 2);
  DrawPixelLine(narrow, 0, 0, 30, 0, {0, 0, 100, 100});
  EXPECT_EQ(narrow.rows[0], 0xFF);
  EXPECT_EQ(narrow.rows[1], 0xF8);
}

}  // namespace
