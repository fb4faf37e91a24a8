#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pic {

// A two-level picture in the rows of an image block and of a raw PBM: rows of
// (width+7)/8 bytes, most significant bit leftmost, 1 = a lit screen pixel.
struct Bitmap {
  std::size_t width = 0;
  std::size_t height = 0;
  std::vector<std::uint8_t> rows;
};

}  // namespace pic
