// flikka's displays as a terminal sees them: a show on a pseudo terminal,
// its output decoded back into pixels and compared with the screens it
// dumped; the questions asked of the terminal at start, answered or not;
// displays that cannot be had.

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "graphics_decoders.h"
#include "platform_support.h"
#include "tests/support/Pbm.h"

namespace {

namespace fs = std::filesystem;
using flikka_graphics_test::CharTerminal;
using flikka_graphics_test::Colour;
using flikka_graphics_test::DecodeSixel;
using flikka_graphics_test::Image;
using flikka_graphics_test::KittyTerminal;
using flikka_platform_test::FlikkaCommand;
using flikka_platform_test::RunFlikka;
using flikka_platform_test::TempDir;
using flikka_platform_test::TerminalRun;
using flikka_platform_test::WriteFile;
using test_support::TerminalSize;

const std::string kProbeStart = "\x1b_Gi=31,s=1";
const std::string kLeaveScreen = "\x1b[?1049l";
const std::string kLastLine = "Buffer was cleared 0 times.";

// A screen as FLIKKA_DUMP wrote it.
using Screen = test_support::Pbm;
using test_support::ReadPbm;

// The dumped screens in order, each once where it followed itself.
std::vector<Screen> DistinctDumps(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<Screen> screens;
  for (const fs::path& f : files) {
    Screen s = ReadPbm(f);
    if (screens.empty() || !(screens.back() == s)) screens.push_back(std::move(s));
  }
  return screens;
}

// Whether the image shows the screen scaled by the nearest-pixel rule, in
// white on black.
bool ShowsScreen(const Image& image, const Screen& screen) {
  if (image.width <= 0 || image.height <= 0) return false;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const bool lit =
          screen.Lit(static_cast<int>(static_cast<long long>(x) * screen.width / image.width),
                     static_cast<int>(static_cast<long long>(y) * screen.height / image.height));
      if (!(image.At(x, y) == (lit ? Colour{255, 255, 255} : Colour{0, 0, 0}))) return false;
    }
  }
  return true;
}

// Pictures with an irregular pattern, for the adapter `driver`; the third
// blanks part of the screen again.
std::vector<std::uint8_t> PatternShow(int driver) {
  std::vector<std::uint8_t> pic;
  std::uint32_t state = 7;
  const int kPlaces[][4] = {{0, 0, 320, 100}, {200, 50, 240, 120}, {100, 20, 300, 60}};
  for (int i = 0; i < 3; ++i) {
    const auto [x, y, w, h] = kPlaces[i];
    const int size = flikka_platform_test::AppendPictureHeader(pic, driver, x, y, w, h);
    for (int k = 4; k < size; ++k) {
      state = state * 1103515245u + 12345u;
      pic.push_back(i == 2 ? 0 : static_cast<std::uint8_t>(state >> 16));
    }
  }
  return pic;
}

class DisplayTest : public ::testing::Test {
 protected:
  DisplayTest() {
    WriteFile(dir_ / "CGA.PIC", PatternShow(1));
    WriteFile(dir_ / "HERC.PIC", PatternShow(7));
    fs::create_directory(dir_ / "frames");
  }
  std::vector<std::string> Settings(const std::string& display) const {
    return {"FLIKKA_DISPLAY=" + display, "FLIKKA_CLOCK=virtual",
            "FLIKKA_KEYS=", "FLIKKA_DUMP=" + (dir_ / "frames").string()};
  }
  TempDir dir_;
};

// 100 x 30 cells of 9 x 18 pixels. Each screen waits 50 ms, longer than a
// frame's 17, so every screen is sent: the frames are the dumped screens in
// order, read from the file and replayed from memory, after the blank screen
// of the start; then the terminal's images are deleted.
TEST_F(DisplayTest, GraphicsFramesAreTheShownScreens) {
  const TerminalSize kSize = {30, 100, 900, 540};
  for (const std::string display : {"kitty", "sixel"}) {
    for (const std::string file : {"CGA", "HERC"}) {
      fs::remove_all(dir_ / "frames");
      fs::create_directory(dir_ / "frames");
      TerminalRun run(FlikkaCommand(dir_.path(), {file, "/D50", "/R2"}, Settings(display)), kSize);
      ASSERT_EQ(run.Finish(), 0) << display << " " << file;
      const std::string& out = run.output();
      const std::size_t leave = out.rfind(kLeaveScreen);
      ASSERT_NE(leave, std::string::npos);
      std::vector<Image> frames;
      if (display == "kitty") {
        KittyTerminal terminal;
        terminal.Feed(out);
        EXPECT_EQ(terminal.errors, 0) << file;
        EXPECT_TRUE(terminal.images.empty()) << file << ": images left on the terminal";
        frames = terminal.history;
      } else {
        for (std::size_t at = out.find("\x1bP"); at < leave; at = out.find("\x1bP", at + 2)) {
          Image image;
          ASSERT_TRUE(DecodeSixel(out, image, at));
          frames.push_back(image);
        }
      }
      const std::vector<Screen> screens = DistinctDumps(dir_ / "frames");
      ASSERT_EQ(screens.size(), 3u * 2) << file << ": three screens, read and replayed";
      ASSERT_EQ(frames.size(), screens.size() + 1) << display << " " << file;
      for (std::size_t i = 0; i < screens.size(); ++i) {
        EXPECT_TRUE(ShowsScreen(frames[i + 1], screens[i]))
            << display << " " << file << " frame " << i;
      }
      // The picture keeps 4:3 and lies inside the terminal (above its last
      // line for sixel, which would scroll).
      const Image& last = frames.back();
      EXPECT_NEAR(3.0 * last.width / (4.0 * last.height), 1.0, 0.05) << display;
      EXPECT_LE(last.column * 9 + last.x_offset + last.width, 900);
      EXPECT_LE(last.row * 18 + last.y_offset + last.height, display == "sixel" ? 540 - 18 : 540);
    }
  }
}

// Half blocks: the terminal ends up showing the last screen.
TEST_F(DisplayTest, HalfBlocksShowTheLastScreen) {
  TerminalRun run(FlikkaCommand(dir_.path(), {"HERC", "/D50"}, Settings("blocks")), {40, 120});
  ASSERT_EQ(run.Finish(), 0);
  const std::string& out = run.output();
  CharTerminal terminal(120, 40);
  terminal.Feed(out.substr(0, out.rfind(kLeaveScreen)));
  const std::vector<Screen> screens = DistinctDumps(dir_ / "frames");
  ASSERT_FALSE(screens.empty());
  const Screen& s = screens.back();
  // 120 x 40 cells: 80 x 60 dots... 106 x 80 half-cell dots, centred.
  const int dot_width = 106, dot_height = 80, left = 7, top = 0;
  for (int dy = 0; dy < dot_height; ++dy) {
    for (int dx = 0; dx < dot_width; ++dx) {
      bool lit = false;
      for (int y = dy * s.height / dot_height;
           y < std::max(dy * s.height / dot_height + 1, (dy + 1) * s.height / dot_height); ++y) {
        for (int x = dx * s.width / dot_width;
             x < std::max(dx * s.width / dot_width + 1, (dx + 1) * s.width / dot_width); ++x) {
          lit = lit || s.Lit(x, y);
        }
      }
      const std::string& cell = terminal.Cell(left + dx, top + dy / 2);
      const bool upper = cell == "\xe2\x96\x80" || cell == "\xe2\x96\x88";
      const bool lower = cell == "\xe2\x96\x84" || cell == "\xe2\x96\x88";
      ASSERT_EQ(dy % 2 == 0 ? upper : lower, lit) << "dot " << dx << "," << dy;
    }
  }
}

// "terminal" asks the terminal. The answers (whole, in pieces, late or
// never) choose the display, and none of their bytes is taken for a key:
// the show waits for a key (/D0) until q is typed.
TEST_F(DisplayTest, TerminalAnswersChooseTheDisplay) {
  struct Case {
    std::vector<std::string> answer;  // pieces, 40 ms apart
    std::string drawn;                // what the frames start with
    const char* why;
  };
  const std::string kitty_ok = "\x1b_Gi=31;OK\x1b\\";
  const std::string sizes = "\x1b[4;540;900t\x1b[6;18;9t";
  const Case kCases[] = {
      {{kitty_ok + sizes + "\x1b[?62;22c"}, "\x1b_Ga=T", "graphics protocol"},
      {{sizes + "\x1b[?63;4;22c"}, "\x1bP", "sixel"},
      {{"\x1b[?1;2c"}, "\xe2", "neither: braille"},
      {{}, "\xe2", "no answer at all: braille after the wait"},
      {{"\x1b_Gi=31", ";OK\x1b\\\x1b[4;5", "40;900t\x1b[?62", "c"},
       "\x1b_Ga=T",
       "answers in pieces"},
  };
  for (const Case& c : kCases) {
    TerminalRun run(FlikkaCommand(dir_.path(), {"CGA", "/D0"}, {"FLIKKA_DISPLAY=terminal"}));
    ASSERT_TRUE(run.WaitFor(kProbeStart)) << c.why;
    for (const std::string& piece : c.answer) {
      run.Type(piece);
      usleep(40000);
    }
    // The first frame: the probe is over, however it ended.
    ASSERT_TRUE(run.WaitFor(c.drawn, 5)) << c.why;
    EXPECT_TRUE(run.RunsFor(0.3)) << c.why << ": an answer ended the show";
    // A late answer after braille was chosen is no key either.
    run.Type("\x1b[?62;4c");
    EXPECT_TRUE(run.RunsFor(0.2)) << c.why;
    const std::string& out = run.output();
    const std::size_t probe_end = out.find("\x1b[c") + 3;
    EXPECT_NE(out.find(c.drawn, probe_end), std::string::npos) << c.why;
    if (c.drawn == "\xe2") {
      EXPECT_EQ(out.find("\x1b_Ga=T"), std::string::npos) << c.why;
      EXPECT_EQ(out.find("\x1bP"), std::string::npos) << c.why;
    }
    run.Type("q");
    EXPECT_EQ(run.Finish(), 0) << c.why;
    EXPECT_NE(out.find(kLastLine), std::string::npos) << c.why;
    EXPECT_TRUE(run.ModesRestored()) << c.why;
  }
}

// The terminal's stored images go when flikka goes, also on a signal.
TEST_F(DisplayTest, ImagesDeletedOnEveryExit) {
  for (int signal_number : {0, SIGTERM, SIGHUP}) {
    TerminalRun run(FlikkaCommand(dir_.path(), {"CGA", "/D0"}, {"FLIKKA_DISPLAY=kitty"}),
                    {30, 100, 900, 540});
    ASSERT_TRUE(run.WaitFor("\x1b_Ga=T")) << signal_number;
    ASSERT_TRUE(run.WaitFor("m=0;")) << signal_number;
    if (signal_number == 0) {
      run.Type("\x1b");
    } else {
      run.Signal(signal_number);
    }
    run.Finish();
    const std::string& out = run.output();
    const std::size_t leave = out.rfind(kLeaveScreen);
    ASSERT_NE(leave, std::string::npos) << signal_number;
    KittyTerminal terminal;
    terminal.Feed(out.substr(0, leave));
    EXPECT_TRUE(terminal.images.empty()) << signal_number;
  }
}

// A display this process cannot have is a settings fault: exit 4.
TEST_F(DisplayTest, DisplaysThatCannotBeHad) {
  struct Case {
    std::vector<std::string> settings;
    std::string message;
  };
  const Case kCases[] = {
      {{"FLIKKA_DISPLAY=kitty"},
       "FLIKKA_DISPLAY: \"kitty\" asked for, but there is no controlling terminal"},
      {{"FLIKKA_DISPLAY=blocks"},
       "FLIKKA_DISPLAY: \"blocks\" asked for, but there is no controlling terminal"},
      {{"FLIKKA_DISPLAY=window"}, "FLIKKA_DISPLAY: \"window\" asked for, but "},
      {{"FLIKKA_DISPLAY=window", "DISPLAY=:9999"}, "FLIKKA_DISPLAY: \"window\" asked for, but "},
      {{"FLIKKA_COLORS=blue"}, "FLIKKA_COLORS: \"blue\" is not white, green or amber"},
  };
  for (const Case& c : kCases) {
    const auto run = RunFlikka(dir_.path(), {"CGA"}, c.settings);
    EXPECT_EQ(run.exit_code, 4) << c.message << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  }
  // Unset, without a terminal or a display server: no display, the show runs.
  const auto run = RunFlikka(dir_.path(), {"CGA"}, {"FLIKKA_KEYS="});
  EXPECT_EQ(run.exit_code, 0) << run.output;
}

}  // namespace
