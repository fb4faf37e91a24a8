#pragma once

#include <cstddef>
#include <cstdint>

#include "pic/AdapterGeometry.h"

// Pixels in the screen memory of an adapter, as the graphics library reads
// and draws them.

namespace platform {

inline bool PixelAt(const pic::AdapterGeometry& g, const std::uint8_t* memory, int x, int y) {
  return (memory[pic::LineOffset(g, y) + static_cast<std::size_t>(x / 8)] >> (7 - x % 8)) & 1;
}

// Draws a stored image block in copy mode. Returns false, leaving the screen
// unchanged, when the block starts left of or above the screen, passes its
// right edge, starts below it, or is shorter than its rows; rows below the
// last scan line are cut off.
bool DrawBlock(const pic::AdapterGeometry& g, std::uint8_t* memory, int x, int y,
               const std::uint8_t* block, std::size_t block_size);

}  // namespace platform
