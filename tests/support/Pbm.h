#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace test_support {

// A screen as FLIKKA_DUMP writes it: a P4 PBM, rows packed eight pixels to
// the byte, the leftmost in the top bit, lit pixels 1.
struct Pbm {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rows;

  // False outside the picture.
  bool Lit(int x, int y) const;
  bool operator==(const Pbm&) const = default;
};

// The picture in the file; a file that is not a P4 PBM fails the test
// (and gives an empty picture).
Pbm ReadPbm(const std::filesystem::path& path);

}  // namespace test_support
