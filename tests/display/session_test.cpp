// The display library in front of real terminals and a real X server: a
// program on a pseudo terminal turns mouse reports on, reads them back as
// events, learns of resizes, and leaves the terminal as it found it however
// it ends; a program's window under a virtual X server shows its RGB
// picture and reports the mouse that xdotool moves, at window pixels.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "graphics_decoders.h"
#include "tests/support/Run.h"
#include "tests/support/Skip.h"
#include "tests/support/XServer.h"

namespace {

using flikka_graphics_test::Colour;
using flikka_graphics_test::DecodePng;
using flikka_graphics_test::Image;
using test_support::Command;
using test_support::Process;
using test_support::TerminalRun;

constexpr char kMouseOn[] = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
constexpr char kMouseOff[] = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";

Command ProbeCommand(const std::string& mode, std::vector<std::string> env = {}) {
  Command command;
  command.program = SESSION_PROBE;
  command.args = {mode};
  std::vector<std::string> all = test_support::EnvironmentWithout("DISPLAY");
  all.insert(all.end(), env.begin(), env.end());
  command.environment = all;
  command.time_limit = 60;
  return command;
}

// Press, drag and release with the left button, then the wheel: each as
// the line the program writes for it.
TEST(TerminalSession, MouseReportsBecomeEvents) {
  TerminalRun run(ProbeCommand("terminal"));
  ASSERT_TRUE(run.WaitFor("ready")) << run.output();
  EXPECT_NE(run.output().find(kMouseOn), std::string::npos) << "mouse reports turned on";
  run.Type("\x1b[<0;10;5M\x1b[<32;12;6M\x1b[<0;12;6m\x1b[<64;3;4M\x1b[<65;3;4M");
  for (const char* line :
       {"press 0 9 4", "move 0 11 5", "release 0 11 5", "wheel-up -1 2 3", "wheel-down -1 2 3"}) {
    EXPECT_TRUE(run.WaitFor(line, 10)) << line << " in " << run.output();
  }
  run.Signal(SIGWINCH);
  EXPECT_TRUE(run.WaitFor("resize", 10)) << run.output();
  run.Type("q");
  EXPECT_EQ(run.Finish(), 0);
  const std::size_t on = run.output().find(kMouseOn);
  EXPECT_NE(run.output().find(kMouseOff, on), std::string::npos) << "mouse reports turned off";
  EXPECT_TRUE(run.ModesRestored());
}

// Ended from outside, the program still hands the terminal back without
// mouse reports: a shell would otherwise get escape sequences for every
// click.
TEST(TerminalSession, EndedBySignalTurnsTheMouseOff) {
  for (int signal_number : {SIGTERM, SIGHUP, SIGQUIT}) {
    TerminalRun run(ProbeCommand("terminal"));
    ASSERT_TRUE(run.WaitFor("ready")) << run.output();
    run.Signal(signal_number);
    run.Finish();
    const std::size_t on = run.output().find(kMouseOn);
    EXPECT_NE(run.output().find(kMouseOff, on), std::string::npos) << strsignal(signal_number);
    EXPECT_TRUE(run.ModesRestored()) << strsignal(signal_number);
  }
}

int NullFd() {
  static const int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  return fd;
}

// A helper's output, or nothing when it fails.
std::string Helper(const std::string& display, std::vector<std::string> args) {
  Command command;
  command.program = args[0];
  command.args.assign(args.begin() + 1, args.end());
  std::vector<std::string> env = test_support::EnvironmentWithout("DISPLAY");
  env.push_back("DISPLAY=" + display);
  command.environment = env;
  command.time_limit = 20;
  const test_support::RunResult result = test_support::Run(command);
  return result.exit_code == 0 ? result.output : std::string();
}

// Lines the window program writes, read as they come.
class Lines {
 public:
  explicit Lines(int fd) : fd_(fd) {}
  bool WaitFor(const std::string& text, double seconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (seen_.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      struct pollfd p = {fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char chunk[512];
      const ssize_t n = read(fd_, chunk, sizeof chunk);
      if (n <= 0) return false;
      seen_.append(chunk, static_cast<std::size_t>(n));
    }
    return true;
  }
  const std::string& seen() const { return seen_; }

 private:
  int fd_;
  std::string seen_;
};

TEST(WindowSession, PictureAndMouse) {
  test_support::VirtualXServer x(640, 480);
  if (x.display().empty()) SKIP_WITHOUT("the virtual X server (Xvfb)");
  if (Helper(x.display(), {"xdotool", "version"}).empty()) SKIP_WITHOUT("xdotool");
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  Process probe(ProbeCommand("window", {"DISPLAY=" + x.display()}), NullFd(), fds[1], NullFd());
  close(fds[1]);
  Lines lines(fds[0]);
  ASSERT_TRUE(lines.WaitFor("ready")) << lines.seen();
  std::string window;
  for (int tries = 0; tries < 50 && window.empty(); ++tries) {
    window = Helper(x.display(), {"xdotool", "search", "--name", "display-session-probe"});
    if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(window.empty());
  window = window.substr(0, window.find('\n'));
  Helper(x.display(), {"xdotool", "windowmove", "--sync", window, "0", "0"});
  Helper(x.display(), {"xdotool", "windowfocus", "--sync", window});

  // The picture: red on the left half, blue on the right.
  const std::string shot =
      Helper(x.display(), {"import", "-window", window, "-depth", "8", "png:-"});
  Image image;
  ASSERT_TRUE(DecodePng(shot, image)) << "no screenshot";
  ASSERT_EQ(image.width, 320);
  EXPECT_TRUE(image.At(10, 100) == (Colour{255, 0, 0}));
  EXPECT_TRUE(image.At(310, 100) == (Colour{0, 0, 255}));

  // Press at (50, 60), drag to (120, 90), release; the wheel both ways.
  Helper(x.display(),
         {"xdotool", "mousemove", "--window", window, "50", "60", "mousedown", "1", "mousemove",
          "--window", window, "120", "90", "mouseup", "1", "click", "4", "click", "5"});
  for (const char* line : {"press 0 50 60", "move 0 120 90", "release 0 120 90",
                           "wheel-up -1 120 90", "wheel-down -1 120 90"}) {
    EXPECT_TRUE(lines.WaitFor(line)) << line << " in " << lines.seen();
  }
  Helper(x.display(), {"xdotool", "key", "--window", window, "q"});
  const std::optional<test_support::Ending> ending = [&] {
    for (int i = 0; i < 100; ++i) {
      if (auto e = probe.TryWait()) return e;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return probe.TryWait();
  }();
  ASSERT_TRUE(ending.has_value()) << "q did not end the program";
  EXPECT_EQ(ending->exit_code, 0);
  close(fds[0]);
}

}  // namespace
