// zmtool view on real displays and every way a session ends: half blocks in
// tmux follow the keys, show the help and come back after Ctrl-Z and fg;
// sixel pictures in xterm (as a VT340) under a virtual X server, read back
// from screenshots; the window's screenshots after keys, a drag and the
// wheel, its title telling the status, Ctrl-C ending it, and a clear end
// when the X server goes. On a pseudo terminal: q, Esc, Ctrl-C and fatal
// signals give the terminal back, a stop and continue draws the screen
// again, a closed terminal ends the session, and a file that cannot be
// read is refused before the terminal is touched.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ViewTesting.h"
#include "ZmtoolRun.h"
#include "tests/support/Skip.h"
#include "tests/support/XServer.h"

namespace {

namespace fs = std::filesystem;
using view_testing::DecodeWith;
using view_testing::Eventually;
using view_testing::Frame;
using view_testing::Helper;
using view_testing::NullFd;
using view_testing::XEnvironment;

constexpr char kEnterScreen[] = "\x1b[?1049h";
constexpr char kLeaveScreen[] = "\x1b[?1049l";
constexpr char kMouseOn[] = "\x1b[?1000h";
constexpr char kMouseOff[] = "\x1b[?1000l";

class ViewDisplays : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.emplace();
    // Two meridian lines, at 0 and 10 degrees east.
    WriteFile(dir_->path() / "M.ZM1", "-10 0\n10 0\n\n-10 10\n10 10\n");
  }

  test_support::Command View(const std::vector<std::string>& args) const {
    test_support::Command c;
    c.program = ZMTOOL_BIN;
    c.args = {"view"};
    c.args.insert(c.args.end(), args.begin(), args.end());
    c.directory = dir_->path();
    c.environment = test_support::EnvironmentWithout("ZMTOOL_VIEW_KEYS");
    c.time_limit = 50;
    return c;
  }

  std::optional<TempDir> dir_;
};

// ---------------------------------------------------------------- tmux

// The cells of a pane captured with their colours (capture-pane -e): for
// each cell of a row, whether its upper or lower half is lit (the red of
// its foreground or background colour above 200, as the frames light the
// first file's lines).
std::vector<int> LitBlockColumns(const std::string& screen, int row, bool lower) {
  std::size_t at = 0;
  for (int r = 0; r < row; ++r) {
    at = screen.find('\n', at);
    if (at == std::string::npos) return {};
    ++at;
  }
  int fg_red = -1, bg_red = -1, column = 0;
  std::vector<int> lit;
  while (at < screen.size() && screen[at] != '\n') {
    if (screen[at] == '\x1b' && at + 1 < screen.size() && screen[at + 1] == '[') {
      const std::size_t end = screen.find_first_of("mABCDHJKfGd", at + 2);
      if (end == std::string::npos) break;
      if (screen[end] == 'm') {
        std::vector<int> v;
        std::string params = screen.substr(at + 2, end - at - 2);
        if (params.empty()) params = "0";
        for (std::size_t p = 0; p <= params.size();) {
          std::size_t q = params.find_first_of(";:", p);
          if (q == std::string::npos) q = params.size();
          v.push_back(std::atoi(params.substr(p, q - p).c_str()));
          p = q + 1;
        }
        for (std::size_t i = 0; i < v.size(); ++i) {
          if (v[i] == 0) fg_red = bg_red = -1;
          if (v[i] == 39) fg_red = -1;
          if (v[i] == 49) bg_red = -1;
          if ((v[i] == 38 || v[i] == 48) && i + 4 < v.size() && v[i + 1] == 2) {
            (v[i] == 38 ? fg_red : bg_red) = v[i + 2];
            i += 4;
          } else if ((v[i] == 38 || v[i] == 48) && i + 2 < v.size() && v[i + 1] == 5) {
            // 256 colours: the cube's red level, white and bright red.
            const int n = v[i + 2];
            const int red = n >= 16 && n < 232    ? ((n - 16) / 36) * 51
                            : (n == 15 || n == 9) ? 255
                                                  : 0;
            (v[i] == 38 ? fg_red : bg_red) = red;
            i += 2;
          }
        }
      }
      at = end + 1;
      continue;
    }
    const auto lead = static_cast<unsigned char>(screen[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const std::string glyph = screen.substr(at, length);
    // Upper half block: the foreground is the upper half, the background
    // the lower; a blank is background only.
    int red = -1;
    if (glyph == "\xe2\x96\x80")
      red = lower ? bg_red : fg_red;
    else if (glyph == " ")
      red = bg_red;
    if (red > 200) lit.push_back(column);
    at += length;
    ++column;
  }
  return lit;
}

class ViewOnTmux : public ViewDisplays {
 protected:
  void TearDown() override { Tmux({"kill-server"}); }

  test_support::RunResult Tmux(const std::vector<std::string>& args) {
    test_support::Command c;
    c.program = "tmux";
    c.args = {"-S", (dir_->path() / "tmux.sock").string()};
    c.args.insert(c.args.end(), args.begin(), args.end());
    c.time_limit = 20;
    return test_support::Run(c);
  }

  std::string Pane(bool colours) {
    std::vector<std::string> args = {"capture-pane", "-p", "-t", "v"};
    if (colours) args.push_back("-e");
    return Tmux(args).output;
  }

  // Waits until the lit half blocks of `row` lie at `columns`.
  bool BlocksAt(int row, const std::vector<int>& columns, std::string& seen) {
    return Eventually([&] {
      seen = Pane(true);
      return LitBlockColumns(seen, row, false) == columns &&
             LitBlockColumns(seen, row, true) == columns;
    });
  }

  bool PaneShows(const std::string& text, std::string& seen) {
    return Eventually([&] {
      seen = Pane(false);
      return seen.find(text) != std::string::npos;
    });
  }
};

// A pane of 100 x 30 cells: half blocks of 100 x 58 pixels over all rows
// but the status line, 2.5 pixels a degree; the meridians in columns 50
// and 75, l moves them an eighth of the width west. ? shows the help over
// the picture and takes it away again. Ctrl-Z hands the pane back to the
// shell, fg brings the picture back as it was, and keys and the mouse
// work again.
TEST_F(ViewOnTmux, HalfBlocksFollowTheKeysAndComeBackAfterAStop) {
  // A shell with job control; the test's environment (the sanitizers'
  // settings among it) reaches the view through tmux.
  const std::string shell = "env PS1='$ ' bash --norc --noprofile -i";
  ASSERT_EQ(Tmux({"new-session", "-d", "-s", "v", "-x", "100", "-y", "30", "-c",
                  dir_->path().string(), shell})
                .exit_code,
            0);
  std::string seen;
  ASSERT_TRUE(PaneShows("$", seen)) << seen;
  Tmux({"send-keys", "-t", "v",
        std::string(ZMTOOL_BIN) + " view --display blocks --region -20/20/-5/5 M.ZM1", "Enter"});
  ASSERT_TRUE(BlocksAt(10, {50, 75}, seen)) << seen;
  EXPECT_NE(seen.find("of 4 points"), std::string::npos) << seen;
  Tmux({"send-keys", "-t", "v", "?"});
  EXPECT_TRUE(PaneShows("f fit data", seen)) << seen;
  Tmux({"send-keys", "-t", "v", "?"});
  EXPECT_TRUE(Eventually([&] { return Pane(false).find("f fit data") == std::string::npos; }));
  Tmux({"send-keys", "-t", "v", "C-z"});
  ASSERT_TRUE(PaneShows("Stopped", seen)) << seen;
  EXPECT_TRUE(LitBlockColumns(Pane(true), 10, false).empty()) << "the shell's screen is back";
  Tmux({"send-keys", "-t", "v", "fg", "Enter"});
  EXPECT_TRUE(BlocksAt(10, {50, 75}, seen)) << "drawn again after fg: " << seen;
  Tmux({"send-keys", "-t", "v", "l"});
  EXPECT_TRUE(BlocksAt(10, {38, 63}, seen)) << seen;  // 12.5 cells: the line at 37.5
  // The mouse as the terminal reports it (SGR, cells from 1): a drag of 12
  // cells east, then the wheel up on the meridian of 0, which stays under
  // the pointer while the other moves away; the status tells the place.
  Tmux(
      {"send-keys", "-t", "v", "-l", "\x1b[<0;39;10M\x1b[<32;45;10M\x1b[<32;51;10M\x1b[<0;51;10m"});
  EXPECT_TRUE(BlocksAt(10, {50, 75}, seen)) << seen;
  Tmux({"send-keys", "-t", "v", "-l", "\x1b[<64;51;10M"});
  // The middle of the cell stays; the line, half a pixel west of it, is
  // drawn 1.5 times as far off, in column 49.
  EXPECT_TRUE(BlocksAt(10, {49, 87}, seen)) << seen;
  EXPECT_TRUE(Eventually([&] {
    seen = Pane(false);
    return seen.find("N 0.") != std::string::npos || seen.find("S 0.") != std::string::npos;
  })) << seen;
  Tmux({"send-keys", "-t", "v", "q"});
  Tmux({"send-keys", "-t", "v", "echo exit=$?", "Enter"});
  EXPECT_TRUE(PaneShows("exit=0", seen)) << seen;
}

// ---------------------------------------------------------------- xterm

// xterm as a VT340 under a virtual X server draws the sixel pictures; its
// screen, read back with import, shows the meridians a quarter of the
// picture apart, and l moves them an eighth of it west.
TEST_F(ViewDisplays, SixelInXtermFollowsTheKeys) {
  test_support::VirtualXServer x(800, 600);
  if (x.display().empty()) SKIP_WITHOUT("the virtual X server (Xvfb)");
  if (Helper(x.display(), {"xdotool", "version"}).empty()) SKIP_WITHOUT("xdotool");
  if (Helper(x.display(), {"xterm", "-version"}).empty()) SKIP_WITHOUT("xterm");
  test_support::Command c;
  c.program = "xterm";
  const std::string view = std::string(ZMTOOL_BIN) +
                           " view --display sixel --region -20/20/-5/5 M.ZM1; echo exit=$? >done";
  c.args = {
      "-ti",    "vt340",      "-geometry", "80x24+0+0", "-xrm", "XTerm*numColorRegisters: 256",
      "-title", "sixel-view", "-e",        "sh",        "-c",   view};
  c.directory = dir_->path();
  c.environment = XEnvironment(x.display());
  c.time_limit = 50;
  test_support::Process xterm(c, NullFd(), NullFd(), NullFd());
  std::string window;
  ASSERT_TRUE(Eventually([&] {
    window = Helper(x.display(), {"xdotool", "search", "--name", "sixel-view"});
    return !window.empty();
  }));
  window = window.substr(0, window.find('\n'));
  const auto screen = [&] {
    test_support::Command shot;
    shot.program = "import";
    shot.args = {"-window", "root", "png:-"};
    shot.environment = XEnvironment(x.display());
    shot.time_limit = 20;
    const std::string png = test_support::Run(shot).output;
    return png.empty() ? Frame{} : DecodeWith("png:-", png);
  };
  // A row across the middle of the picture (at the top of the screen,
  // filling 23 of xterm's 24 rows); the lines end short of the top, where
  // xterm's border, lit too, does not.
  const auto lit_columns = [&](const Frame& f) {
    std::vector<int> columns;
    for (int x0 = 0; x0 < f.width; ++x0) {
      if (f.Lit(x0, f.height / 4) && !f.Lit(x0, 5)) columns.push_back(x0);
    }
    return columns;
  };
  std::vector<int> first;
  ASSERT_TRUE(Eventually([&] {
    first = lit_columns(screen());
    return first.size() == 2;
  })) << "two meridians on the screen";
  const int apart = first[1] - first[0];
  EXPECT_GT(apart, 100);
  // No window manager: keys go to the window under the pointer.
  Helper(x.display(), {"xdotool", "mousemove", "200", "100"});
  Helper(x.display(), {"xdotool", "type", "l"});
  std::vector<int> moved;
  const bool shifted = Eventually([&] {
    moved = lit_columns(screen());
    return moved.size() == 2 && moved[0] < first[0];
  });
  ASSERT_TRUE(shifted);
  EXPECT_NEAR(moved[0], first[0] - apart / 2, 1);
  EXPECT_NEAR(moved[1], first[1] - apart / 2, 1);
  Helper(x.display(), {"xdotool", "type", "q"});
  EXPECT_TRUE(Eventually([&] { return fs::exists(dir_->path() / "done"); }));
  EXPECT_EQ(ReadFile(dir_->path() / "done"), "exit=0\n");
}

// ---------------------------------------------------------------- window

// A screenshot of the window `window`.
Frame WindowShot(const std::string& display, const std::string& window) {
  test_support::Command shot;
  shot.program = "import";
  shot.args = {"-window", window, "png:-"};
  shot.environment = XEnvironment(display);
  shot.time_limit = 20;
  const std::string png = test_support::Run(shot).output;
  return png.empty() ? Frame{} : DecodeWith("png:-", png);
}

// The window of 1024 x 640 pixels, 25.6 a degree: the meridians at 512
// and 768. Its screenshots follow a key, a drag and the wheel from xdotool;
// its title tells the pointer's place, the scale, the region and the
// points, or the keys while ? shows the help; Ctrl-C quits.
TEST_F(ViewDisplays, WindowScreenshotsAndTitle) {
  test_support::VirtualXServer x(1280, 800);
  if (x.display().empty()) SKIP_WITHOUT("the virtual X server (Xvfb)");
  if (Helper(x.display(), {"xdotool", "version"}).empty()) SKIP_WITHOUT("xdotool");
  test_support::Command c = View({"--display", "window", "--region", "-20/20/-5/5", "M.ZM1"});
  c.environment = XEnvironment(x.display());
  const fs::path errors = dir_->path() / "errors";
  const int error_fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(error_fd, 0);
  test_support::Process view(c, NullFd(), NullFd(), error_fd);
  close(error_fd);
  std::string window;
  ASSERT_TRUE(Eventually([&] {
    window = Helper(x.display(), {"xdotool", "search", "--name", "km/px"});
    return !window.empty();
  }));
  window = window.substr(0, window.find('\n'));
  Helper(x.display(), {"xdotool", "windowmove", "--sync", window, "0", "0"});
  Helper(x.display(), {"xdotool", "windowfocus", "--sync", window});
  const auto shows = [&](const std::vector<int>& columns) {
    return Eventually([&] {
      const Frame f = WindowShot(x.display(), window);
      return f.width == 1024 && f.height == 640 && f.LitColumns(320) == columns;
    });
  };
  const auto title = [&] { return Helper(x.display(), {"xdotool", "getwindowname", window}); };
  EXPECT_TRUE(shows({512, 768}));
  EXPECT_NE(title().find("of 4 points"), std::string::npos) << title();
  // The pointer on the meridian of 10 degrees, on the equator.
  Helper(x.display(), {"xdotool", "mousemove", "--window", window, "768", "320"});
  std::string named;
  EXPECT_TRUE(Eventually([&] {
    named = title();
    return named.find("0.0000N 10.0000E") != std::string::npos ||
           named.find("0.0000S 10.0000E") != std::string::npos;
  })) << named;
  EXPECT_NE(named.find("km/px"), std::string::npos) << named;
  Helper(x.display(), {"xdotool", "key", "--window", window, "l"});
  EXPECT_TRUE(shows({384, 640}));
  Helper(x.display(), {"xdotool", "key", "--window", window, "r"});
  EXPECT_TRUE(shows({512, 768}));
  Helper(x.display(), {"xdotool",  "mousemove", "--window", window, "512",     "320", "mousedown",
                       "1",        "mousemove", "--window", window, "562",     "320", "mousemove",
                       "--window", window,      "612",      "320",  "mouseup", "1"});
  EXPECT_TRUE(shows({612, 868}));
  Helper(x.display(), {"xdotool", "mousemove", "--window", window, "868", "320", "click", "4"});
  EXPECT_TRUE(shows({484, 868}));  // the meridian under the pointer stays
  Helper(x.display(), {"xdotool", "click", "5"});
  EXPECT_TRUE(shows({612, 868}));
  Helper(x.display(), {"xdotool", "key", "--window", window, "question"});
  EXPECT_TRUE(Eventually([&] { return title().rfind("keys: ", 0) == 0; })) << title();
  // Ctrl-C in the window is a key, as on the terminal: it quits.
  Helper(x.display(), {"xdotool", "key", "--window", window, "ctrl+c"});
  std::optional<test_support::Ending> ending;
  ASSERT_TRUE(Eventually([&] { return (ending = view.TryWait()).has_value(); }));
  EXPECT_EQ(ending->exit_code, 0);
}

// When the X server goes from under the window, the session ends with a
// message and exit code 3, not a hang or a crash.
TEST_F(ViewDisplays, WindowEndsWhenTheXServerGoes) {
  test_support::VirtualXServer x(1280, 800);
  if (x.display().empty()) SKIP_WITHOUT("the virtual X server (Xvfb)");
  if (Helper(x.display(), {"xdotool", "version"}).empty()) SKIP_WITHOUT("xdotool");
  test_support::Command c = View({"--display", "window", "M.ZM1"});
  c.environment = XEnvironment(x.display());
  const fs::path errors = dir_->path() / "errors";
  const int error_fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(error_fd, 0);
  test_support::Process view(c, NullFd(), NullFd(), error_fd);
  close(error_fd);
  ASSERT_TRUE(Eventually([&] {
    return !Helper(x.display(), {"xdotool", "search", "--name", "km/px"}).empty();
  })) << ReadFile(errors);
  x.Stop();
  std::optional<test_support::Ending> ending;
  ASSERT_TRUE(Eventually([&] { return (ending = view.TryWait()).has_value(); }))
      << "the session did not end with its X server";
  EXPECT_EQ(ending->signal, 0);
  EXPECT_EQ(ending->exit_code, 3);
  EXPECT_NE(ReadFile(errors).find("display server"), std::string::npos) << ReadFile(errors);
}

// ---------------------------------------------------------------- a pty

// Every way a session on a terminal ends gives the terminal back: its
// modes, the main screen and the mouse reports off. Keys end it with exit
// code 0; signals end it as they always do.
TEST_F(ViewDisplays, EveryEndingGivesTheTerminalBack) {
  const struct {
    const char* name;
    const char* keys;  // typed, or
    int signal;        // sent
    int exit_code;     // as a shell tells it
  } kCases[] = {
    {"q", "q", 0, 0},
    {"Esc", "\x1b", 0, 0},
    {"Ctrl-C", "\x03", 0, 0},
    {"SIGINT", nullptr, SIGINT, 255},
    {"SIGTERM", nullptr, SIGTERM, 128 + SIGTERM},
    {"SIGHUP", nullptr, SIGHUP, 128 + SIGHUP},
    {"SIGQUIT", nullptr, SIGQUIT, 128 + SIGQUIT},
#if !defined(__SANITIZE_ADDRESS__)
    // The sanitizers take the faults for themselves.
    {"SIGSEGV", nullptr, SIGSEGV, 128 + SIGSEGV},
#endif
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    test_support::TerminalRun run(View({"--display", "braille", "M.ZM1"}));
    ASSERT_TRUE(run.WaitFor("of 4 points")) << run.output();
    if (c.keys != nullptr) run.Type(c.keys);
    if (c.signal != 0) run.Signal(c.signal);
    EXPECT_EQ(run.Finish(), c.exit_code);
    EXPECT_TRUE(run.ModesRestored());
    const std::string& out = run.output();
    EXPECT_GT(out.rfind(kLeaveScreen), out.rfind(kEnterScreen));
    EXPECT_GT(out.rfind(kMouseOff), out.rfind(kMouseOn));
  }
}

// A stop (kill -TSTP) gives the terminal back before the process stops;
// on a terminal whose shell cannot continue it (here: none) it goes on at
// once, sets the session up again and draws the whole screen anew, and
// still answers keys.
TEST_F(ViewDisplays, StopAndContinueDrawAgain) {
  test_support::TerminalRun run(View({"--display", "braille", "M.ZM1"}));
  ASSERT_TRUE(run.WaitFor("of 4 points")) << run.output();
  const std::size_t before = run.output().size();
  run.Signal(SIGTSTP);
  ASSERT_TRUE(Eventually([&] {
    run.RunsFor(0.1);
    const std::size_t left = run.output().find(kLeaveScreen, before);
    const std::size_t back =
        run.output().find(kEnterScreen, left == std::string::npos ? before : left);
    return left != std::string::npos && back != std::string::npos &&
           run.output().find("of 4 points", back) != std::string::npos;
  })) << run.output().substr(before);
  run.Type("q");
  EXPECT_EQ(run.Finish(), 0);
  EXPECT_TRUE(run.ModesRestored());
}

// A terminal that closes under the session (its window shut): SIGHUP ends
// it; where SIGHUP is ignored (nohup), the hangup is seen and the session
// ends with exit code 3 instead of spinning on a dead terminal.
TEST_F(ViewDisplays, ClosedTerminalEndsTheSession) {
  for (const bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "SIGHUP ignored" : "SIGHUP");
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    struct winsize size = {24, 80, 0, 0};
    ioctl(slave, TIOCSWINSZ, &size);
    test_support::Command c = View({"--display", "braille", "M.ZM1"});
    c.program = "sh";
    c.args = {"-c", std::string(ignored ? "trap '' HUP; " : "") + "exec " + ZMTOOL_BIN +
                        " view --display braille M.ZM1"};
    std::optional<test_support::Process> view;
    view.emplace(c, slave, slave, slave, true);
    close(slave);
    std::string seen;
    ASSERT_TRUE(Eventually([&] {
      struct pollfd p = {master, POLLIN, 0};
      while (poll(&p, 1, 50) > 0) {
        char chunk[4096];
        const ssize_t n = read(master, chunk, sizeof chunk);
        if (n <= 0) break;
        seen.append(chunk, static_cast<std::size_t>(n));
      }
      return seen.find("of 4 points") != std::string::npos;
    })) << seen;
    close(master);
    std::optional<test_support::Ending> ending;
    ASSERT_TRUE(Eventually([&] { return (ending = view->TryWait()).has_value(); }))
        << "still running on a closed terminal";
    if (ignored) {
      EXPECT_EQ(ending->signal, 0);
      EXPECT_EQ(ending->exit_code, 3);
    } else {
      EXPECT_EQ(ending->signal, SIGHUP);
    }
  }
}

// A file that cannot be read is refused with exit code 1 before the
// terminal is touched: no screen entered, no mode changed.
TEST_F(ViewDisplays, UnreadableFileLeavesTheTerminalAlone) {
  fs::create_directory(dir_->path() / "folder");
  for (const char* name : {"missing.ZM1", "folder"}) {
    SCOPED_TRACE(name);
    test_support::TerminalRun run(View({"--display", "braille", "M.ZM1", name}));
    EXPECT_EQ(run.Finish(), 1);
    EXPECT_EQ(run.output().find(kEnterScreen), std::string::npos);
    EXPECT_NE(run.output().find(name), std::string::npos) << run.output();
    EXPECT_TRUE(run.ModesRestored());
  }
}

}  // namespace
