#pragma once

#include <cstddef>

namespace pic {

// The display adapters as the graphics library numbers them, and the two a
// PIC file can be made for as their screen memory lays the picture out: one
// bit per pixel, the most significant bit leftmost, 1 = lit, scan lines
// spread over banks 8 KB apart. The show, the emulated PC and picmake all
// take their numbers from here.

// Driver and mode numbers of the graphics library. A PIC header names the
// pair its picture was made for; EGA and VGA can be detected, never shown.
constexpr int kCgaDriver = 1;
constexpr int kCgaMode = 4;
constexpr int kHerculesDriver = 7;
constexpr int kHerculesMode = 0;
constexpr int kEgaDriver = 3;
constexpr int kEgaMode = 1;
constexpr int kVgaDriver = 9;
constexpr int kVgaMode = 2;

struct AdapterGeometry {
  const char* name;
  int driver;
  int mode;
  int width;           // pixels
  int height;          // scan lines
  int bytes_per_line;  // width / 8
  int banks;           // scan line y lives in bank y mod banks
  std::size_t memory_size;
  // The bytes of screen memory a screen buffer of the show holds, and so the
  // largest image block it reads. CGA keeps even scan lines at 0000h and odd
  // ones at 2000h, so its buffer takes the whole 16 KB: the first 8000 bytes
  // alone would replay only the even lines of each screen. The last Hercules
  // line ends at byte 32406.
  std::size_t buffer_size;
};

constexpr std::size_t kBankSize = 8192;

// CGA 640x200: even lines from offset 0, odd lines from 2000h.
inline constexpr AdapterGeometry kCgaGeometry{.name = "CGA",
                                              .driver = kCgaDriver,
                                              .mode = kCgaMode,
                                              .width = 640,
                                              .height = 200,
                                              .bytes_per_line = 80,
                                              .banks = 2,
                                              .memory_size = 16384,
                                              .buffer_size = 16384};
// Hercules 720x348: line y at (y mod 4) * 2000h + (y div 4) * 90.
inline constexpr AdapterGeometry kHerculesGeometry{.name = "Hercules",
                                                   .driver = kHerculesDriver,
                                                   .mode = kHerculesMode,
                                                   .width = 720,
                                                   .height = 348,
                                                   .bytes_per_line = 90,
                                                   .banks = 4,
                                                   .memory_size = 32768,
                                                   .buffer_size = 32500};

// How many times as tall as wide a pixel of a width x height screen looks on
// its 4:3 monitor, which the whole screen fills: 2.4 for CGA's 640x200,
// about 1.55 for Hercules' 720x348.
constexpr double PixelAspect(int screen_width, int screen_height) {
  return (3.0 * screen_width) / (4.0 * screen_height);
}
constexpr double PixelAspect(const AdapterGeometry& g) {
  return PixelAspect(g.width, g.height);
}

// Largest screen memory of any adapter served.
constexpr std::size_t kMaxScreenMemory = 32768;

// Where scan line y starts in the adapter's screen memory.
constexpr std::size_t LineOffset(const AdapterGeometry& g, int y) {
  return static_cast<std::size_t>(y % g.banks) * kBankSize +
         static_cast<std::size_t>(y / g.banks) * static_cast<std::size_t>(g.bytes_per_line);
}

}  // namespace pic
