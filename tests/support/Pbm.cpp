/*
 * Reads a raw P4 PBM into a Pbm holding width, height and packed rows, and tells whether a pixel
 * is lit. A malformed file records a GoogleTest failure rather than throwing, and an empty Pbm is
 * returned when the bytes cannot be taken.
 */
#include "tests/support/Pbm.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>

#include "tests/support/Files.h"

namespace test_support {

bool Pbm::Lit(int x, int y) const {
  // Pixels outside the picture count as unlit, so callers may probe past the edges.
  if (x < 0 || y < 0 || x >= width || y >= height) return false;
  const std::size_t row_bytes = (static_cast<std::size_t>(width) + 7) / 8;
  return (rows[static_cast<std::size_t>(y) * row_bytes + static_cast<std::size_t>(x) / 8] >>
          (7 - x % 8)) &
         1;
}

Pbm ReadPbm(const std::filesystem::path& path) {
  const std::string text = ReadFile(path);
  std::istringstream head(text);
  std::string magic;
  Pbm pbm;
  head >> magic >> pbm.width >> pbm.height;
  const std::size_t row_bytes = (static_cast<std::size_t>(pbm.width) + 7) / 8;
  const std::size_t size = row_bytes * static_cast<std::size_t>(pbm.height);
  // One blank ends the header.
  const std::size_t start = head ? static_cast<std::size_t>(head.tellg()) + 1 : text.size();
  // The data must be exactly width and height worth: trailing bytes fail the test, though only
  // missing ones stop the read.
  EXPECT_TRUE(magic == "P4" && pbm.width > 0 && pbm.height > 0 && text.size() - start == size)
      << path << " is not a whole P4 PBM";
  if (magic != "P4" || start > text.size() || text.size() - start < size) return {};
  pbm.rows.assign(text.begin() + static_cast<std::ptrdiff_t>(start),
                  text.begin() + static_cast<std::ptrdiff_t>(start + size));
  return pbm;
}

}  // namespace test_support
