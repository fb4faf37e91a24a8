#pragma once

// What the tests of zmtool view share: frames decoded by ImageMagick, and
// helper programs (xdotool, import) run against a virtual X server.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Run.h"

namespace view_testing {

struct Frame {
  int width = 0, height = 0;
  std::string rgb;
  unsigned char Red(int x, int y) const {
    return static_cast<unsigned char>(rgb[3 * (static_cast<std::size_t>(y) * width + x)]);
  }
  // Lit in the first file's colour (not the dim graticule or rim).
  bool Lit(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    return Red(x, y) > 200;
  }
  // The columns with a lit pixel in row `y`.
  std::vector<int> LitColumns(int y) const {
    std::vector<int> columns;
    for (int x = 0; x < width; ++x) {
      if (Lit(x, y)) columns.push_back(x);
    }
    return columns;
  }
  // The rows with a lit pixel in column `x`.
  std::vector<int> LitRows(int x) const {
    std::vector<int> rows;
    for (int y = 0; y < height; ++y) {
      if (Lit(x, y)) rows.push_back(y);
    }
    return rows;
  }
};

// The picture `source` (a file, or "png:-" style input with `input`) as 8-bit
// RGB of the size ImageMagick reads; `width` and `height` of 0 are taken
// from the picture.
inline Frame DecodeWith(const std::string& source, const std::string& input = "") {
  Frame f;
  test_support::Command size;
  size.program = "identify";
  size.args = {"-format", "%w %h", source};
  if (!input.empty()) size.input = input;
  const test_support::RunResult s = test_support::Run(size);
  EXPECT_EQ(s.exit_code, 0) << s.error;
  std::sscanf(s.output.c_str(), "%d %d", &f.width, &f.height);
  test_support::Command c;
  c.program = "convert";
  c.args = {source, "-depth", "8", "rgb:-"};
  if (!input.empty()) c.input = input;
  const test_support::RunResult r = test_support::Run(c);
  EXPECT_EQ(r.exit_code, 0) << r.error;
  f.rgb = r.output;
  EXPECT_EQ(f.rgb.size(), static_cast<std::size_t>(3 * f.width * f.height)) << source;
  return f;
}

inline Frame Decode(const std::filesystem::path& png, int width, int height) {
  Frame f = DecodeWith(png.string());
  EXPECT_EQ(f.width, width) << png;
  EXPECT_EQ(f.height, height) << png;
  return f;
}

inline int NullFd() {
  static const int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  return fd;
}

inline std::vector<std::string> XEnvironment(const std::string& display) {
  std::vector<std::string> env = test_support::EnvironmentWithout("DISPLAY");
  env.erase(
      std::remove_if(env.begin(), env.end(),
                     [](const std::string& e) { return e.rfind("ZMTOOL_VIEW_KEYS=", 0) == 0; }),
      env.end());
  env.push_back("DISPLAY=" + display);
  return env;
}

// A helper's output, or nothing when it fails.
inline std::string Helper(const std::string& display, std::vector<std::string> args) {
  test_support::Command command;
  command.program = args[0];
  command.args.assign(args.begin() + 1, args.end());
  command.environment = XEnvironment(display);
  command.time_limit = 20;
  const test_support::RunResult result = test_support::Run(command);
  return result.exit_code == 0 ? result.output : std::string();
}

// Tries `done` every 100 ms for up to `seconds`: conditions, not sleeps.
inline bool Eventually(const std::function<bool()>& done, double seconds = 20) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace view_testing
