#pragma once

// Running the built picmake, and reading back the PIC files it writes.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/flikka/engine_support.h"

namespace flikka_test {

inline RunResult RunPicmake(const fs::path& dir, const std::vector<std::string>& args) {
  return RunProgram(PICMAKE_BIN, dir, args);
}

// The pictures of a PIC file, split by their size fields.
inline std::vector<Pic> SplitPic(const Bytes& pic) {
  std::vector<Pic> pictures;
  for (std::size_t at = 0; at + 12 <= pic.size();) {
    Pic p;
    p.version = pic[at];
    p.draw_only = pic[at + 1];
    p.driver = pic[at + 2] | (pic[at + 3] << 8);
    p.mode = pic[at + 4] | (pic[at + 5] << 8);
    std::size_t size = pic[at + 6] | (pic[at + 7] << 8);
    p.x = static_cast<std::int16_t>(pic[at + 8] | (pic[at + 9] << 8));
    p.y = static_cast<std::int16_t>(pic[at + 10] | (pic[at + 11] << 8));
    p.block.assign(pic.begin() + at + 12, pic.begin() + at + 12 + size);
    pictures.push_back(p);
    at += 12 + size;
  }
  return pictures;
}

// What one picmake run made: OUT.PIC's pictures, the messages, the exit code.
struct Made {
  std::vector<Pic> pictures;
  std::string output;
  int exit_code = -1;
};

inline Made Make(const fs::path& dir, const std::vector<std::string>& args) {
  fs::remove(dir / "OUT.PIC");
  Made made;
  RunResult run = RunPicmake(dir, args);
  made.exit_code = run.exit_code;
  made.output = run.output;
  if (fs::exists(dir / "OUT.PIC")) made.pictures = SplitPic(ReadFileBytes(dir / "OUT.PIC"));
  return made;
}

inline Made Make(const TempDir& dir, const std::vector<std::string>& args) {
  return Make(dir.path(), args);
}

// An image block's size, from its first two words (each one less).
inline int BlockWidth(const Bytes& block) {
  return (block[0] | (block[1] << 8)) + 1;
}
inline int BlockHeight(const Bytes& block) {
  return (block[2] | (block[3] << 8)) + 1;
}

}  // namespace flikka_test
