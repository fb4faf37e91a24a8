#pragma once

// Helpers for tests that run the flikka binary on PIC files built here byte
// by byte, and compare what it prints and the screens it dumps.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Run.h"
#include "tests/support/TempDir.h"

namespace flikka_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test_support::ReadFileBytes;
using test_support::RunResult;
using test_support::TempDir;
using test_support::WriteFile;

constexpr int kCgaWidth = 640;
constexpr int kCgaHeight = 200;
constexpr int kHercWidth = 720;
constexpr int kHercHeight = 348;
constexpr std::int32_t kCgaBuffer = 16384;
constexpr std::int32_t kHercBuffer = 32500;

// --- PIC files -------------------------------------------------------------

struct Pic {
  std::uint8_t version = 2;
  std::uint8_t draw_only = 0;
  int driver = 1;
  int mode = 4;
  int x = 0;
  int y = 0;
  Bytes block;                   // width-1, height-1, rows
  std::int32_t image_size = -1;  // -1: the block's length
};

inline void PutU16(Bytes& out, int value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// A block of `width` x `height` pixels; pixel (x, y) is lit when lit(x, y).
template <typename LitFn>
Bytes MakeBlock(int width, int height, LitFn lit) {
  Bytes block;
  PutU16(block, width - 1);
  PutU16(block, height - 1);
  int row_bytes = (width + 7) / 8;
  for (int y = 0; y < height; ++y) {
    for (int b = 0; b < row_bytes; ++b) {
      std::uint8_t byte = 0;
      for (int bit = 0; bit < 8; ++bit) {
        int x = b * 8 + bit;
        if (x < width && lit(x, y)) byte |= static_cast<std::uint8_t>(0x80 >> bit);
      }
      block.push_back(byte);
    }
  }
  return block;
}

// A block with a pattern of its own for each `seed`, so screens tell apart.
inline Bytes PatternBlock(int width, int height, int seed) {
  return MakeBlock(width, height,
                   [seed](int x, int y) { return ((x * 7 + y * 3 + seed) % 5) < 2; });
}

inline Pic CgaPic(Bytes block, int x = 0, int y = 0) {
  Pic pic;
  pic.block = std::move(block);
  pic.x = x;
  pic.y = y;
  return pic;
}

inline Pic HercPic(Bytes block, int x = 0, int y = 0) {
  Pic pic = CgaPic(std::move(block), x, y);
  pic.driver = 7;
  pic.mode = 0;
  return pic;
}

inline Bytes PicBytes(const std::vector<Pic>& pics) {
  Bytes out;
  for (const Pic& pic : pics) {
    out.push_back(pic.version);
    out.push_back(pic.draw_only);
    PutU16(out, pic.driver);
    PutU16(out, pic.mode);
    PutU16(out, pic.image_size >= 0 ? pic.image_size : static_cast<int>(pic.block.size()));
    PutU16(out, pic.x);
    PutU16(out, pic.y);
    out.insert(out.end(), pic.block.begin(), pic.block.end());
  }
  return out;
}

// --- Screens ----------------------------------------------------------------

// One byte per pixel, 1 = lit.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  bool operator==(const Frame&) const = default;
};

inline Frame BlankFrame(int width, int height) {
  return Frame{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
}

// Copy mode drawing of a block that starts on the screen and does not pass
// its right edge; rows below the last scan line are cut off.
inline void DrawInto(Frame& frame, const Pic& pic) {
  int width = (pic.block[0] | (pic.block[1] << 8)) + 1;
  int height = (pic.block[2] | (pic.block[3] << 8)) + 1;
  int row_bytes = (width + 7) / 8;
  for (int y = 0; y < height && pic.y + y < frame.height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t byte = pic.block[4 + static_cast<std::size_t>(y) * row_bytes + x / 8];
      frame.pixels[static_cast<std::size_t>(pic.y + y) * frame.width + pic.x + x] =
          (byte >> (7 - x % 8)) & 1;
    }
  }
}

// A P4 PBM as FLIKKA_DUMP writes it.
inline Frame ReadPbmFrame(const fs::path& path) {
  Bytes data = ReadFileBytes(path);
  Frame frame;
  std::size_t at = 2;
  auto number = [&]() {
    while (at < data.size() && (isspace(data[at]) || data[at] == '#')) {
      if (data[at] == '#') {
        while (at < data.size() && data[at] != '\n') ++at;
      } else {
        ++at;
      }
    }
    int value = 0;
    while (at < data.size() && isdigit(data[at])) value = value * 10 + (data[at++] - '0');
    return value;
  };
  if (data.size() < 2 || data[0] != 'P' || data[1] != '4') return frame;
  frame.width = number();
  frame.height = number();
  ++at;
  int row_bytes = (frame.width + 7) / 8;
  frame.pixels.resize(static_cast<std::size_t>(frame.width) * frame.height);
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      std::size_t i = at + static_cast<std::size_t>(y) * row_bytes + x / 8;
      if (i < data.size()) {
        frame.pixels[static_cast<std::size_t>(y) * frame.width + x] = (data[i] >> (7 - x % 8)) & 1;
      }
    }
  }
  return frame;
}

// The dumped frames in the order written.
inline std::vector<Frame> ReadDumps(const fs::path& dir) {
  std::vector<Frame> frames;
  for (int n = 1;; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "%05d.pbm", n);
    if (!fs::exists(dir / name)) break;
    frames.push_back(ReadPbmFrame(dir / name));
  }
  return frames;
}

// --- Running flikka ---------------------------------------------------------

// Runs `program` in `dir` with the given arguments, standard output and
// error together. The environment is the test's own without any FLIKKA_*
// setting, plus `settings` ("NAME=value"). `unprivileged` runs it as user
// nobody when the test runs as root, who may write any file.
inline RunResult RunProgram(const char* program, const fs::path& dir,
                            const std::vector<std::string>& args,
                            const std::vector<std::string>& settings = {},
                            bool unprivileged = false) {
  test_support::Command command{.program = program,
                                .args = args,
                                .directory = dir,
                                .environment = test_support::EnvironmentWithout("FLIKKA_"),
                                .merge_error = true,
                                .unprivileged = unprivileged};
  command.environment->insert(command.environment->end(), settings.begin(), settings.end());
  return test_support::Run(command);
}

// flikka without a display, on the virtual clock.
inline RunResult RunFlikka(const fs::path& dir, const std::vector<std::string>& args,
                           const std::vector<std::string>& settings = {},
                           bool unprivileged = false) {
  std::vector<std::string> all{"FLIKKA_DISPLAY=none", "FLIKKA_CLOCK=virtual"};
  all.insert(all.end(), settings.begin(), settings.end());
  return RunProgram(FLIKKA_BIN, dir, args, all, unprivileged);
}

// The output split at CR LF; a missing final line end leaves the rest as
// the last line.
inline std::vector<std::string> Lines(const std::string& output) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = output.find("\r\n", start);
    if (end == std::string::npos) {
      if (start < output.size()) lines.push_back(output.substr(start));
      return lines;
    }
    lines.push_back(output.substr(start, end - start));
    start = end + 2;
  }
}

// The whole output of a show that ended through its exit sequence: the
// banner, the banner again, and the statistics.
inline std::string ShowOutput(const std::string& banner, const std::string& screens_in_file,
                              int max_stored, std::int64_t min_free, int cleared) {
  std::string text = banner + "\r\n" + banner + "\r\n" + screens_in_file;
  text += "Maximum number of screens stored: " + std::to_string(max_stored) + ".\r\n";
  text += "Minimum memory available was about " + std::to_string(min_free) + " bytes.\r\n";
  text += "Buffer was cleared " + std::to_string(cleared) + " times.\r\n";
  return text;
}

inline std::string InFile(int screens) {
  return "Number of screens in file: " + std::to_string(screens) + ". ";
}

inline std::string BannerOf(const RunResult& run) {
  std::vector<std::string> lines = Lines(run.output);
  return lines.empty() ? "" : lines[0];
}

}  // namespace flikka_test
