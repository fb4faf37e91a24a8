#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A 1-bit image as PBM holds it: rows of (width+7)/8 bytes, most significant
// bit leftmost, 1 = black (ink), which becomes a lit pixel on the screen.
struct Bitmap {
  std::size_t width = 0;
  std::size_t height = 0;
  std::vector<std::uint8_t> rows;
};

// Reads the first image of a PBM file, plain (P1) or raw (P4). Returns false
// with a message (without the file name) when the file cannot be read or is
// no PBM image.
bool ReadPbmFile(const std::string& path, Bitmap& image, std::string& error);
