#pragma once

// Running the flikka binary from the platform and option tests: detached
// from the test's own terminal (a session of its own), or on a pseudo
// terminal the test plays the user of.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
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

// A PIC file of one shown picture: a filled block of `width` x `height` at
// (x, y), made for `driver` (1 CGA, 7 Hercules).
inline std::vector<std::uint8_t> OnePicture(int driver, int x, int y, int width, int height) {
  std::vector<std::uint8_t> pic;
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

inline std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& t : texts) pointers.push_back(t.data());
  pointers.push_back(nullptr);
  return pointers;
}

inline int ExitCodeOf(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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

// flikka on a pseudo terminal (80 x 24 cells unless `size` says otherwise)
// that is its controlling terminal. The test reads what it draws, types
// keys and sends signals, and can compare the terminal's modes before and
// after.
class PtyRun {
 public:
  PtyRun(const fs::path& dir, std::vector<std::string> args,
         const std::vector<std::string>& settings, struct winsize size = {24, 80, 0, 0}) {
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    tcgetattr(slave_, &modes_before_);
    args.insert(args.begin(), FLIKKA_BIN);
    std::vector<std::string> env = Environment(settings);
    std::vector<char*> argv = Pointers(args);
    std::vector<char*> envp = Pointers(env);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      dup2(slave_, 0);
      dup2(slave_, 1);
      dup2(slave_, 2);
      close(master_);
      if (chdir(dir.c_str()) != 0) _exit(126);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
  }
  ~PtyRun() {
    if (pid_ > 0 && exit_code_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }

  bool started() const { return pid_ > 0; }

  // Reads output until it contains `text`; false after `seconds`.
  bool WaitFor(const std::string& text, double seconds = 20) {
    const auto end = Deadline(seconds);
    while (output_.find(text) == std::string::npos) {
      if (!ReadSome(end)) return false;
    }
    return true;
  }

  // Reads output for `seconds`; true when flikka still runs after them.
  bool RunsFor(double seconds) {
    const auto end = Deadline(seconds);
    while (ReadSome(end)) {
    }
    siginfo_t info = {};
    return !(waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
             info.si_pid == pid_);
  }

  void Type(const std::string& bytes) {
    if (write(master_, bytes.data(), bytes.size()) < 0) output_ += "<type failed>";
  }
  void Signal(int signal_number) { kill(pid_, signal_number); }

  // Reads the rest of the output and waits for the end; -1 on a time-out.
  int Finish(double seconds = 20) {
    const auto end = Deadline(seconds);
    while (ReadSome(end)) {
    }
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) return exit_code_ = ExitCodeOf(status);
      usleep(10000);
    }
    return -1;
  }

  const std::string& output() const { return output_; }

  // The terminal's modes as flikka found them and as it left them.
  bool ModesRestored() const {
    struct termios after = {};
    tcgetattr(slave_, &after);
    return after.c_iflag == modes_before_.c_iflag && after.c_oflag == modes_before_.c_oflag &&
           after.c_lflag == modes_before_.c_lflag && after.c_cflag == modes_before_.c_cflag &&
           std::memcmp(after.c_cc, modes_before_.c_cc, sizeof after.c_cc) == 0;
  }

 private:
  static std::chrono::steady_clock::time_point Deadline(double seconds) {
    return std::chrono::steady_clock::now() +
           std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
  }

  // False at the end of the output (the last holder of the slave side
  // closed it) or at the deadline.
  bool ReadSome(std::chrono::steady_clock::time_point end) {
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      struct pollfd p = {master_, POLLIN, 0};
      const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
      if (ready == 0) {
        // The test keeps the slave side open, so the end of the child shows
        // only as its exit.
        siginfo_t info = {};
        if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid_) {
          return false;
        }
        continue;
      }
      char chunk[4096];
      const ssize_t n = read(master_, chunk, sizeof chunk);
      if (n <= 0) return false;
      output_.append(chunk, static_cast<std::size_t>(n));
      return true;
    }
  }

  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  int exit_code_ = -1;
  struct termios modes_before_ = {};
  std::string output_;
};

}  // namespace flikka_platform_test
