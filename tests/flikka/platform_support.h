#pragma once

// Running the flikka binary from the platform and option tests: detached
// from the test's own terminal (a session of its own), or on a pseudo
// terminal the test plays the user of (test_support::TerminalRun).

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Run.h"
#include "tests/support/TempDir.h"

namespace flikka_platform_test {

namespace fs = std::filesystem;

using test_support::RunResult;
using test_support::TempDir;
using test_support::TerminalRun;
using test_support::WriteFile;

// Appends the 16-byte header of a shown picture of `width` x `height` at
// (x, y), made for `driver` (1 CGA, 7 Hercules); returns the size of the
// image block that follows (4 bytes of dimensions, then the rows).
inline int AppendPictureHeader(std::vector<std::uint8_t>& pic, int driver, int x, int y, int width,
                               int height) {
  auto put16 = [&pic](int v) {
    pic.push_back(static_cast<std::uint8_t>(v & 0xFF));
    pic.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  };
  const int size = 4 + height * ((width + 7) / 8);
  pic.push_back(2);
  pic.push_back(0);
  put16(driver);
  put16(driver == 7 ? 0 : 4);
  put16(size);
  put16(x);
  put16(y);
  put16(width - 1);
  put16(height - 1);
  return size;
}

// A PIC file of one shown picture: a filled block of `width` x `height` at
// (x, y), made for `driver`.
inline std::vector<std::uint8_t> OnePicture(int driver, int x, int y, int width, int height) {
  std::vector<std::uint8_t> pic;
  const int size = AppendPictureHeader(pic, driver, x, y, width, height);
  pic.resize(pic.size() + static_cast<std::size_t>(size - 4), 0xFF);
  return pic;
}

// The environment without FLIKKA_* settings and without a display server
// (a show must not open windows on the desktop of whoever runs the tests),
// plus `settings`.
inline std::vector<std::string> Environment(const std::vector<std::string>& settings) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "FLIKKA_", 7) == 0 || std::strncmp(*e, "DISPLAY=", 8) == 0 ||
        std::strncmp(*e, "WAYLAND_DISPLAY=", 16) == 0) {
      continue;
    }
    env.emplace_back(*e);
  }
  env.insert(env.end(), settings.begin(), settings.end());
  return env;
}

// flikka in `dir`; the environment as Environment gives it.
inline test_support::Command FlikkaCommand(const fs::path& dir, std::vector<std::string> args,
                                           const std::vector<std::string>& settings) {
  test_support::Command command{.program = FLIKKA_BIN,
                                .args = std::move(args),
                                .directory = dir,
                                .environment = Environment(settings)};
  return command;
}

// Runs flikka without a controlling terminal; `output` holds its standard
// output and error together.
inline RunResult RunFlikka(const fs::path& dir, std::vector<std::string> args,
                           const std::vector<std::string>& settings) {
  test_support::Command command = FlikkaCommand(dir, std::move(args), settings);
  command.merge_error = true;
  return test_support::Run(command);
}

}  // namespace flikka_platform_test
