// flikka in front of real clients of a virtual X server: in a terminal that
// speaks sixel (xterm as a VT340) and in its own window. Screenshots of the
// X screen are compared with the screens flikka dumped, scaled by the
// nearest-pixel rule; keys and a close request sent to the window end the
// show with its statistics; losing the X server ends it as a fault. Skipped
// only where the X server cannot start.
//
// Each test has a time budget well inside the CTest timeout: every wait
// (window searches, screenshots, helpers, the show's end) takes at most
// what is left of it, and a step that runs out names itself, so a slow
// machine gets a failure that says where, not a bare "Timeout".

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "graphics_decoders.h"
#include "platform_support.h"
#include "tests/support/Skip.h"
#include "tests/support/XServer.h"

// Last: Xlib defines macros (None, Status) that other headers use as names.
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;
using flikka_graphics_test::Colour;
using flikka_graphics_test::DecodePng;
using flikka_graphics_test::Image;
using flikka_platform_test::TempDir;
using flikka_platform_test::WriteFile;
using test_support::Command;
using test_support::Ending;
using test_support::Process;
using test_support::RunResult;
using XServer = test_support::VirtualXServer;

const std::string kLastLine = "Buffer was cleared 0 times.";

// Per test; three tests run in one binary under a CTest timeout of 180 s.
constexpr double kBudgetSeconds = 50;

// The time left of the running test's budget.
class Budget {
 public:
  void Start() {
    end_ = std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
               std::chrono::duration<double>(kBudgetSeconds));
  }
  double Left() const {
    return std::max(0.0,
                    std::chrono::duration<double>(end_ - std::chrono::steady_clock::now()).count());
  }
  // At most `seconds`, and no more than is left.
  double Within(double seconds) const { return std::min(seconds, Left()); }
  bool Spent() const { return Left() <= 0; }

 private:
  std::chrono::steady_clock::time_point end_ = std::chrono::steady_clock::now();
};

Budget budget;
const Colour kWhite{255, 255, 255};
const Colour kBlack{0, 0, 0};

// `args` in `dir`, with `env` added to the environment the flikka tests
// give their programs.
Command ToolCommand(const std::vector<std::string>& args, const std::vector<std::string>& env,
                    const fs::path& dir) {
  Command command;
  command.program = args[0];
  command.args.assign(args.begin() + 1, args.end());
  command.directory = dir;
  command.environment = flikka_platform_test::Environment(env);
  return command;
}

// /dev/null, for the standard descriptors of programs no test listens to.
int NullFd() {
  static const int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  return fd;
}

// Starts a program left running beside the test; its standard output and
// error go to `output_fd` when given. The Process kills it if the test
// leaves early.
Process Start(const std::vector<std::string>& args, const std::vector<std::string>& env,
              const fs::path& dir, int output_fd = -1) {
  const int out = output_fd >= 0 ? output_fd : NullFd();
  return Process(ToolCommand(args, env, dir), NullFd(), out, out);
}

// Runs a helper to its end, killed after `seconds` or when the budget is
// spent; its exit code (-1 when it could not run at all).
int RunTool(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const fs::path& dir, std::string* output = nullptr, double seconds = 10) {
  if (budget.Spent()) return -1;
  Command command = ToolCommand(args, env, dir);
  command.merge_error = true;
  command.time_limit = std::max(0.1, budget.Within(seconds));
  const RunResult result = test_support::Run(command);
  if (output != nullptr) *output = result.output;
  return result.exit_code;
}

// The ending of a started program, waiting at most `seconds` for it (and
// no longer than the budget allows).
std::optional<Ending> EndWithin(Process& process, double seconds) {
  seconds = budget.Within(seconds);
  for (int waited = 0; waited < seconds * 10; ++waited) {
    if (const std::optional<Ending> ending = process.TryWait()) return ending;
    usleep(100000);
  }
  return process.TryWait();
}

// Reads `fd` to its end, or until nothing came for 10 seconds or the
// budget is spent.
std::string ReadToEnd(int fd) {
  std::string output;
  char chunk[4096];
  struct pollfd p = {fd, POLLIN, 0};
  while (poll(&p, 1, static_cast<int>(budget.Within(10) * 1000)) > 0) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    output.append(chunk, static_cast<std::size_t>(n));
  }
  return output;
}

// A CGA screen: a frame around the edge, so the picture's lit bounding box
// is the picture, and irregular dots inside it.
std::vector<std::uint8_t> FramedShow() {
  const int w = 640, h = 200, row = w / 8;
  std::vector<std::uint8_t> pic = {2, 0, 1, 0, 4, 0};
  const int size = 4 + h * row;
  for (int v : {size, 0, 0, w - 1, h - 1}) {
    pic.push_back(static_cast<std::uint8_t>(v & 0xFF));
    pic.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  std::uint32_t state = 11;
  for (int y = 0; y < h; ++y) {
    for (int b = 0; b < row; ++b) {
      state = state * 1103515245u + 12345u;
      std::uint8_t byte = static_cast<std::uint8_t>((state >> 16) & (state >> 20));
      if (y == 0 || y == h - 1) byte = 0xFF;
      if (b == 0) byte |= 0x80;
      if (b == row - 1) byte |= 0x01;
      pic.push_back(byte);
    }
  }
  return pic;
}

struct Dump {
  int width = 0, height = 0;
  std::vector<std::uint8_t> bytes;  // P4 rows
  bool Lit(int x, int y) const {
    return (bytes[static_cast<std::size_t>(y) * ((width + 7) / 8) + x / 8] >> (7 - x % 8)) & 1;
  }
};

Dump ReadDump(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  Dump d;
  in >> magic >> d.width >> d.height;
  in.get();
  d.bytes.assign(std::istreambuf_iterator<char>(in), {});
  return d;
}

struct Box {
  int left = 0, top = 0, width = 0, height = 0;
};

Box LitBox(const Image& shot, Colour lit) {
  int x0 = shot.width, y0 = shot.height, x1 = -1, y1 = -1;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      if (!(shot.At(x, y) == lit)) continue;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
  }
  if (x1 < 0) return {};
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// Pixels inside the box that differ from the dumped screen scaled into it.
int WrongPixels(const Image& shot, const Box& box, const Dump& dump) {
  int wrong = 0;
  for (int y = 0; y < box.height; ++y) {
    for (int x = 0; x < box.width; ++x) {
      const bool lit =
          dump.Lit(static_cast<int>(static_cast<long long>(x) * dump.width / box.width),
                   static_cast<int>(static_cast<long long>(y) * dump.height / box.height));
      if (!(shot.At(box.left + x, box.top + y) == (lit ? kWhite : kBlack))) ++wrong;
    }
  }
  return wrong;
}

// The id of flikka's window, empty while there is none. xdotool may also
// print X errors about windows that went away while it looked.
std::string FindWindow(const std::string& display) {
  std::string output;
  RunTool({"xdotool", "search", "--onlyvisible", "--name", "flikka$"}, {"DISPLAY=" + display},
          fs::temp_directory_path(), &output);
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) return line;
  }
  return "";
}

// The id of flikka's window once it shows, searching for at most 10 s;
// empty if it never does.
std::string WaitForWindow(const std::string& display) {
  std::string window;
  for (int i = 0; i < 100 && window.empty() && !budget.Spent(); ++i) {
    usleep(100000);
    window = FindWindow(display);
  }
  return window;
}

class XServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    budget.Start();
    WriteFile(dir_ / "SHOW.PIC", FramedShow());
    fs::create_directory(dir_ / "frames");
  }

  // A screenshot of the root window or of one window.
  bool Screenshot(const std::string& display, const std::string& window, Image& shot) {
    const fs::path file = dir_ / "shot.png";
    fs::remove(file);
    if (RunTool({"import", "-display", display, "-window", window, "png:" + file.string()}, {},
                dir_.path()) != 0) {
      return false;
    }
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    return DecodePng(bytes, shot);
  }

  // Screenshots until the picture is seen whole (at least `min_width`
  // wide) and matches the first dump, for at most 5 s; the box it was
  // found in. `failure` says what was last wrong, under the step's name.
  Box WaitForPicture(const std::string& step, const std::string& display, const std::string& window,
                     int min_width, std::string& failure) {
    Box box;
    failure = step + ": the time budget was spent before a screenshot";
    for (int attempt = 0; attempt < 25 && !budget.Spent(); ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      Image shot;
      if (!fs::exists(dir_ / "frames" / "00001.pbm")) {
        failure = step + ": no screen dumped yet";
        continue;
      }
      if (!Screenshot(display, window, shot)) {
        failure = step + ": no screenshot";
        continue;
      }
      box = LitBox(shot, kWhite);
      if (box.width < min_width) {
        failure = step + ": no picture on the screen";
        continue;
      }
      const int wrong = WrongPixels(shot, box, ReadDump(dir_ / "frames" / "00001.pbm"));
      failure = step + ": " + std::to_string(wrong) + " pixels differ in a picture of " +
                std::to_string(box.width) + " x " + std::to_string(box.height);
      if (wrong == 0) {
        failure.clear();
        return box;
      }
    }
    return box;
  }

  TempDir dir_;
};

// xterm as a VT340 answers the device attributes with sixel graphics, so
// FLIKKA_DISPLAY=terminal draws sixel images; the picture on the X screen
// is the dumped screen, 4:3, every pixel in place.
TEST_F(XServerTest, SixelInXterm) {
  XServer x(800, 600);
  if (x.display().empty()) SKIP_WITHOUT("a virtual X server (Xvfb)");
  Process xterm = Start({"xterm", "-ti", "vt340", "-geometry", "100x36+0+0", "-bg", "gray50", "-e",
                         FLIKKA_BIN, "SHOW", "/D2500"},
                        {"DISPLAY=" + x.display(), "FLIKKA_DISPLAY=terminal",
                         "FLIKKA_KEYS=", "FLIKKA_DUMP=" + (dir_ / "frames").string()},
                        dir_.path());
  std::string failure;
  const Box box = WaitForPicture("the sixel picture in xterm", x.display(), "root", 200, failure);
  EXPECT_EQ(failure, "");
  EXPECT_NEAR(3.0 * box.width / (4.0 * box.height), 1.0, 0.01) << box.width << "x" << box.height;
  EXPECT_TRUE(EndWithin(xterm, 10)) << "the show in xterm did not end";
}

#ifdef DISPLAY_WITH_SDL

// The show in its own window: the picture fills the window at 4:3, whole
// blocks when the window is resized to room for them; a key typed in the
// window ends the show, as does closing the window, with the statistics.
TEST_F(XServerTest, Window) {
  XServer x(1600, 1200);
  if (x.display().empty()) SKIP_WITHOUT("a virtual X server (Xvfb)");
  const std::vector<std::string> env = {"DISPLAY=" + x.display(), "FLIKKA_DISPLAY=window",
                                        "FLIKKA_DUMP=" + (dir_ / "frames").string()};
  for (const char* ending : {"key", "close"}) {
    fs::remove_all(dir_ / "frames");
    fs::create_directory(dir_ / "frames");
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    Process flikka = Start({FLIKKA_BIN, "SHOW", "/D0"}, env, dir_.path(), fds[1]);
    close(fds[1]);
    const std::string window = WaitForWindow(x.display());
    ASSERT_FALSE(window.empty()) << ending << ": no window appeared within 10 s";
    std::string failure;
    Box box = WaitForPicture("the picture in the new window", x.display(), window, 200, failure);
    EXPECT_EQ(failure, "") << ending;
    EXPECT_EQ(box.width, 960) << "the window opens at 960 x 720";
    EXPECT_EQ(box.height, 720);
    if (std::string(ending) == "key") {
      // Room for blocks of 2 x 5 CGA pixels.
      RunTool({"xdotool", "windowmove", window, "0", "0"}, {"DISPLAY=" + x.display()}, dir_.path());
      RunTool({"xdotool", "windowsize", window, "1300", "1010"}, {"DISPLAY=" + x.display()},
              dir_.path());
      box = WaitForPicture("the picture in the resized window", x.display(), window, 1100, failure);
      EXPECT_EQ(failure, "");
      EXPECT_EQ(box.width, 1280);
      EXPECT_EQ(box.height, 1000);
      RunTool({"xdotool", "windowfocus", "--sync", window}, {"DISPLAY=" + x.display()},
              dir_.path());
      RunTool({"xdotool", "key", "q"}, {"DISPLAY=" + x.display()}, dir_.path());
    } else {
      // What a window manager sends when the user clicks the close button.
      Display* dpy = XOpenDisplay(x.display().c_str());
      ASSERT_NE(dpy, nullptr);
      XEvent event = {};
      event.xclient.type = ClientMessage;
      event.xclient.window = std::stoul(window);
      event.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
      event.xclient.data.l[1] = CurrentTime;
      XSendEvent(dpy, event.xclient.window, False, NoEventMask, &event);
      XCloseDisplay(dpy);
    }
    const std::string output = ReadToEnd(fds[0]);
    close(fds[0]);
    const std::optional<Ending> end = EndWithin(flikka, 10);
    if (!end) {
      ADD_FAILURE() << ending << ": the show did not end within 10 s after the "
                    << (std::string(ending) == "key" ? "key" : "close request");
      continue;
    }
    EXPECT_EQ(end->exit_code, 0) << ending << ": " << output;
    EXPECT_NE(output.find(kLastLine), std::string::npos) << ending << ": " << output;
  }
}

// The window's title names the file and the screen on show, and follows
// the show: Space under /K shows the next screen.
TEST_F(XServerTest, TitleFollowsTheShow) {
  XServer x(1024, 768);
  if (x.display().empty()) SKIP_WITHOUT("a virtual X server (Xvfb)");
  std::vector<std::uint8_t> two = FramedShow();
  const std::vector<std::uint8_t> one = two;
  two.insert(two.end(), one.begin(), one.end());
  WriteFile(dir_ / "TWO.PIC", two);
  const std::string display = "DISPLAY=" + x.display();
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  Process flikka = Start({FLIKKA_BIN, "TWO", "/D0", "/K"}, {display, "FLIKKA_DISPLAY=window"},
                         dir_.path(), fds[1]);
  close(fds[1]);
  const std::string window = WaitForWindow(x.display());
  ASSERT_FALSE(window.empty()) << "no window appeared within 10 s";
  // The title once it reads `want`, or as it last read after 10 s.
  auto title_becomes = [&](const std::string& want) {
    std::string title;
    for (int i = 0; i < 100 && !budget.Spent(); ++i) {
      RunTool({"xdotool", "getwindowname", window}, {display}, dir_.path(), &title);
      if (!title.empty() && title.back() == '\n') title.pop_back();
      if (title == want) break;
      usleep(100000);
    }
    return title;
  };
  EXPECT_EQ(title_becomes("TWO.PIC - screen 1 - flikka"), "TWO.PIC - screen 1 - flikka");
  RunTool({"xdotool", "windowfocus", "--sync", window}, {display}, dir_.path());
  RunTool({"xdotool", "key", "space"}, {display}, dir_.path());
  EXPECT_EQ(title_becomes("TWO.PIC - screen 2 - flikka"), "TWO.PIC - screen 2 - flikka");
  RunTool({"xdotool", "key", "q"}, {display}, dir_.path());
  const std::string output = ReadToEnd(fds[0]);
  close(fds[0]);
  const std::optional<Ending> end = EndWithin(flikka, 10);
  ASSERT_TRUE(end) << "the show did not end within 10 s after q";
  EXPECT_EQ(end->exit_code, 0) << output;
}

// Losing the X server ended flikka from inside Xlib with exit 1, no
// message, and the terminal it was started from left raw. It now ends as a
// fault does: terminal restored, a message, exit 1.
TEST_F(XServerTest, LosingTheServerEndsTheShowAsAFault) {
  std::optional<XServer> x(std::in_place, 800, 600);
  if (x->display().empty()) GTEST_SKIP() << "the virtual X server (Xvfb) does not start here";
  test_support::Command command = flikka_platform_test::FlikkaCommand(
      dir_.path(), {"SHOW", "/D0"}, {"DISPLAY=" + x->display(), "FLIKKA_DISPLAY=window"});
  flikka_platform_test::TerminalRun run(command);
  ASSERT_FALSE(WaitForWindow(x->display()).empty()) << "no window appeared within 10 s";
  x.reset();  // the X server goes away
  EXPECT_EQ(run.Finish(budget.Within(10)), 1) << run.output();
  EXPECT_NE(run.output().find("Connection to the display server lost"), std::string::npos)
      << run.output();
  EXPECT_TRUE(run.ModesRestored());
}

#endif

}  // namespace
