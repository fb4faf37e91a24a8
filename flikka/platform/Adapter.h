#pragma once

#include <cstddef>
#include <cstdint>

// The two display adapters flikka can draw on, as their screen memory lays
// the picture out: one bit per pixel, the most significant bit leftmost, 1 =
// lit, scan lines spread over banks 8 KB apart.

namespace platform {

struct AdapterGeometry {
  int driver;
  int mode;
  int width;           // pixels
  int height;          // scan lines
  int bytes_per_line;  // width / 8
  int banks;           // scan line y lives in bank y mod banks
  std::size_t memory_size;
};

constexpr std::size_t kBankSize = 8192;

// CGA 640x200: even lines from offset 0, odd lines from 2000h.
constexpr AdapterGeometry kCgaGeometry{1, 4, 640, 200, 80, 2, 16384};
// Hercules 720x348: line y at (y mod 4) * 2000h + (y div 4) * 90.
constexpr AdapterGeometry kHerculesGeometry{7, 0, 720, 348, 90, 4, 32768};

// Largest screen memory of any adapter served.
constexpr std::size_t kMaxScreenMemory = 32768;

inline std::size_t LineOffset(const AdapterGeometry& g, int y) {
  return static_cast<std::size_t>(y % g.banks) * kBankSize +
         static_cast<std::size_t>(y / g.banks) * static_cast<std::size_t>(g.bytes_per_line);
}

inline bool PixelAt(const AdapterGeometry& g, const std::uint8_t* memory, int x, int y) {
  return (memory[LineOffset(g, y) + static_cast<std::size_t>(x / 8)] >> (7 - x % 8)) & 1;
}

void SetPixel(const AdapterGeometry& g, std::uint8_t* memory, int x, int y, bool lit);

// Draws a stored image block in copy mode: 16-bit width-1, 16-bit height-1,
// then height rows of (width+7)/8 bytes. Returns false, leaving the screen
// unchanged, when the block starts left of or above the screen, passes its
// right edge, starts below it, or is shorter than its rows; rows below the
// last scan line are cut off.
bool DrawBlock(const AdapterGeometry& g, std::uint8_t* memory, int x, int y,
               const std::uint8_t* block, std::size_t block_size);

}  // namespace platform
