#include "flikka/platform/Adapter.h"

#include <algorithm>

namespace platform {

namespace {

std::size_t ReadU16Le(const std::uint8_t* p) {
  return static_cast<std::size_t>(p[0]) | static_cast<std::size_t>(p[1]) << 8;
}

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

void SetPixel(const AdapterGeometry& g, std::uint8_t* memory, int x, int y, bool lit) {
  std::uint8_t& byte = memory[LineOffset(g, y) + static_cast<std::size_t>(x / 8)];
  const std::uint8_t mask = static_cast<std::uint8_t>(0x80u >> (x % 8));
  byte = lit ? static_cast<std::uint8_t>(byte | mask) : static_cast<std::uint8_t>(byte & ~mask);
}

bool DrawBlock(const AdapterGeometry& g, std::uint8_t* memory, int x, int y,
               const std::uint8_t* block, std::size_t block_size) {
  if (block_size < 4 || x < 0 || y < 0 || y >= g.height) return false;
  const std::size_t width = ReadU16Le(block) + 1;
  const std::size_t height = ReadU16Le(block + 2) + 1;
  if (static_cast<std::size_t>(x) + width > static_cast<std::size_t>(g.width)) return false;
  const std::size_t row_bytes = (width + 7) / 8;
  // The size words are checked against the whole block, not just the rows
  // that land on the screen: a block shorter than it claims is damaged.
  if ((block_size - 4) / row_bytes < height) return false;
  const std::size_t visible = std::min<std::size_t>(height, static_cast<std::size_t>(g.height - y));
  for (std::size_t r = 0; r < visible; ++r) {
    std::uint8_t* line = memory + LineOffset(g, y + static_cast<int>(r));
    CopyRowBits(line, x, block + 4 + r * row_bytes, width);
  }
  return true;
}

}  // namespace platform
