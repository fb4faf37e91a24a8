#include "flikka/platform/ScreenDrawing.h"

#include <algorithm>

#include "pic/PicFormat.h"

using pic::AdapterGeometry;
using pic::DecodeImageShape;
using pic::ImageBlockIsWhole;
using pic::ImageRowBytes;
using pic::ImageShape;
using pic::kImageBlockPrefixSize;
using pic::LineOffset;

namespace platform {

namespace {

// Copies `width` bits of one block row to the scan line from pixel `x` on;
// the bits of the line's first and last bytes beyond the row stay as they
// were.
void CopyRowBits(std::uint8_t* line, int x, const std::uint8_t* row, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    const bool lit = (row[i / 8] >> (7 - i % 8)) & 1;
    const std::size_t px = static_cast<std::size_t>(x) + i;
    const std::uint8_t mask = static_cast<std::uint8_t>(0x80u >> (px % 8));
    if (lit) {
      line[px / 8] |= mask;
    } else {
      line[px / 8] &= static_cast<std::uint8_t>(~mask);
    }
  }
}

}  // namespace

bool DrawBlock(const AdapterGeometry& g, std::uint8_t* memory, int x, int y,
               const std::uint8_t* block, std::size_t block_size) {
  // The size words are checked against the whole block, not just the rows
  // that land on the screen: a block shorter than it claims is damaged.
  if (!ImageBlockIsWhole(block, block_size) || x < 0 || y < 0 || y >= g.height) return false;
  const ImageShape shape = DecodeImageShape(block);
  if (static_cast<std::size_t>(x) + shape.width > static_cast<std::size_t>(g.width)) return false;
  const std::size_t row_bytes = ImageRowBytes(shape.width);
  const std::size_t visible =
      std::min<std::size_t>(shape.height, static_cast<std::size_t>(g.height - y));
  const std::uint8_t* rows = block + kImageBlockPrefixSize;
  for (std::size_t r = 0; r < visible; ++r) {
    std::uint8_t* line = memory + LineOffset(g, y + static_cast<int>(r));
    CopyRowBits(line, x, rows + r * row_bytes, shape.width);
  }
  return true;
}

}  // namespace platform
