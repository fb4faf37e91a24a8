// zmtool view replayed from key scripts, its frames decoded by ImageMagick:
// where the lines lie after pans, zooms, drags and the wheel, the globe
// against Mercator (the far side culled), a line across the 180th meridian
// drawn the short way, only changed frames written, the view saved under a
// new name, and an unreadable file refused before any display starts. On a
// real terminal (tmux) the braille picture moves with the keys.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ViewTesting.h"
#include "ZmtoolRun.h"
#include "tests/support/Skip.h"
#include "tests/support/XServer.h"

namespace {

namespace fs = std::filesystem;

using view_testing::Decode;
using view_testing::Frame;
using view_testing::Helper;
using view_testing::NullFd;
using view_testing::XEnvironment;

class View : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.emplace();
    // Two meridian lines, at 0 and 10 degrees east.
    WriteFile(dir_->path() / "M.ZM1", "-10 0\n10 0\n\n-10 10\n10 10\n");
  }

  // Plays `keys` over `args` with no display; the frames written.
  std::vector<fs::path> Play(const std::vector<std::string>& args, const std::string& keys,
                             int expect_exit = 0) {
    const fs::path frames = dir_->path() / "frames";
    fs::remove_all(frames);
    fs::create_directory(frames);
    std::vector<std::string> all = {"view", "--display", "none", "--frames", "frames"};
    all.insert(all.end(), args.begin(), args.end());
    test_support::Command c;
    c.program = ZMTOOL_BIN;
    c.args = all;
    c.directory = dir_->path();
    c.environment = test_support::EnvironmentWithout("ZMTOOL_VIEW_KEYS");
    c.environment->push_back("ZMTOOL_VIEW_KEYS=" + keys);
    c.time_limit = 30;
    const RunResult r = test_support::Run(c);
    EXPECT_EQ(r.exit_code, expect_exit) << r.error;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(frames)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
  }

  std::optional<TempDir> dir_;
};

// 400 x 200 pixels over 40 degrees of longitude: 10 pixels a degree in
// the middle, the middle column 200. Each script ends on the frame checked.
TEST_F(View, KeysAndMouseMoveTheMercatorMap) {
  const std::vector<std::string> args = {"--size", "400x200", "--region", "-20/20/-5/5", "M.ZM1"};
  const struct {
    const char* keys;
    std::vector<int> columns;  // where the meridians 0 and 10 lie
  } kCases[] = {
      {"", {200, 300}},
      {"l", {150, 250}},  // a pan an eighth of the width
      {"RIGHT", {150, 250}},
      {"h,h", {300, 400 - 0}},  // 10 east now at the frame's edge: clipped
      {"+", {200, 350}},        // x1.5 about the middle
      {"-", {200, 267}},
      {"DRAG@200;100;250;100", {250, 350}},  // the map follows the hand
      {"WHEELUP@300;100", {150, 300}},       // the place under the pointer stays
      {"l,+,h,r", {200, 300}},               // back to the start
      {"+,+,f", {200, 300}},                 // the data fitted: the meridians at its edges
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.keys);
    const std::vector<fs::path> frames = Play(args, c.keys);
    ASSERT_FALSE(frames.empty());
    const Frame f = Decode(frames.back(), 400, 200);
    std::vector<int> want;
    for (int x : c.columns) {
      if (x < 400) want.push_back(x);
    }
    if (std::string(c.keys) == "+,+,f") {
      // Fitted to the data: its 20 degrees of latitude fill the height,
      // which leaves the meridians about 100 pixels apart about the middle.
      const std::vector<int> got = f.LitColumns(100);
      ASSERT_EQ(got.size(), 2u);
      EXPECT_NEAR(got[0], 150, 1);
      EXPECT_NEAR(got[1], 250, 1);
      continue;
    }
    EXPECT_EQ(f.LitColumns(100), want);
    EXPECT_EQ(f.LitColumns(50), want);  // straight up the frame: meridians in Mercator
  }
}

// The keys the meridians cannot show: up and down pans move a parallel
// (the equator from 10 W to 10 E, row 100 and columns 100 to 300 at the
// start), LEFT pans as h does, the wheel down zooms out about the pointer,
// g turns the plane into the globe and m back, c draws the graticule.
TEST_F(View, KeysMoveTheParallels) {
  WriteFile(dir_->path() / "E.ZM1", "0 -10\n0 10\n");
  const std::vector<std::string> args = {"--size", "400x200", "--region", "-20/20/-5/5", "E.ZM1"};
  const struct {
    const char* keys;
    int row;          // the parallel's row at column 200
    int first, last;  // its first and last lit columns
  } kCases[] = {
      {"", 100, 100, 300},
      {"k", 125, 100, 300},  // an eighth of the height
      {"UP", 125, 100, 300},
      {"j", 75, 100, 300},
      {"DOWN", 75, 100, 300},
      {"LEFT", 100, 150, 350},
      {"WHEELDOWN@300;100", 100, 167, 300},  // x1/1.5 about the pointer
      {"g", 100, 0, 0},                      // columns checked below
      {"g,m", 100, 100, 300},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.keys);
    const std::vector<fs::path> frames = Play(args, c.keys);
    ASSERT_FALSE(frames.empty());
    const Frame f = Decode(frames.back(), 400, 200);
    EXPECT_EQ(f.LitRows(200), std::vector<int>{c.row});
    const std::vector<int> lit = f.LitColumns(c.row);
    ASSERT_FALSE(lit.empty());
    if (c.first == 0) {
      // On the globe 10 degrees from the middle lie sin 10 of the radius
      // out, the radius at this zoom the plane's 57.3 degrees: a bit less
      // than on the plane.
      EXPECT_GT(lit.front(), 100);
      EXPECT_LT(lit.back(), 300);
      EXPECT_EQ(lit.front() + lit.back(), 400);
      continue;
    }
    EXPECT_EQ(lit.front(), c.first);
    EXPECT_EQ(lit.back(), c.last);
  }
  // The graticule: dim lines away from the data, gone again with a second c.
  const std::vector<fs::path> grid = Play(args, "c,c");
  ASSERT_EQ(grid.size(), 3u);
  const auto dim_pixels = [](const Frame& f) {
    int count = 0;
    for (std::size_t i = 0; i < f.rgb.size(); ++i) count += f.rgb[i] != 0 ? 1 : 0;
    return count;
  };
  const Frame plain = Decode(grid[0], 400, 200), lined = Decode(grid[1], 400, 200);
  EXPECT_GT(dim_pixels(lined), dim_pixels(plain) + 400);
  EXPECT_EQ(ReadFile(grid[2]), ReadFile(grid[0]));
}

// On the globe the meridian through the middle is one column, the line on
// the far side is not drawn; Mercator of the same start shows both. A pan
// turns the globe.
TEST_F(View, GlobeFromUnitVectorsCullsTheFarSide) {
  // Meridians at 0 and 180 from 60 S to 60 N, a point every 10 degrees.
  std::string text;
  for (int lon : {0, 180}) {
    if (!text.empty()) text += "\n";
    for (int lat = -60; lat <= 60; lat += 10)
      text += std::to_string(lat) + " " + std::to_string(lon) + "\n";
  }
  WriteFile(dir_->path() / "G.ZM1", text);
  const std::vector<std::string> args = {"--size",   "400x400", "--projection", "globe",
                                         "--center", "0,0",     "G.ZM1"};
  const std::vector<fs::path> frames = Play(args, "l");
  ASSERT_EQ(frames.size(), 2u);
  const Frame globe = Decode(frames[0], 400, 400);
  for (int y = 0; y < 400; ++y) {
    const std::vector<int> lit = globe.LitColumns(y);
    // The radius is 190: 60 degrees north lies sin 60 * 190 above the middle.
    if (y >= 40 && y <= 360) {
      EXPECT_EQ(lit, std::vector<int>{200}) << "row " << y;
    } else if (y < 30 || y > 370) {
      EXPECT_TRUE(lit.empty()) << "row " << y;
    }
  }
  // Turned east by 50 pixels' worth: the meridian now sin(50/190) * 190
  // west of the middle on the equator.
  const Frame turned = Decode(frames[1], 400, 400);
  EXPECT_EQ(turned.LitColumns(200), std::vector<int>{151});
  // Mercator at the same place, zoomed out to more than a turn across:
  // the far line too, once each side.
  const std::vector<fs::path> plane = Play(args, "m,-,-,-");
  ASSERT_EQ(plane.size(), 5u);
  const Frame mercator = Decode(plane.back(), 400, 400);
  EXPECT_EQ(mercator.LitColumns(200), (std::vector<int>{23, 200, 377}));
}

// A line from 170E to 170W crosses the 180th meridian: 20 degrees, not 340
// the other way round the world.
TEST_F(View, LinesCrossTheAntimeridianTheShortWay) {
  WriteFile(dir_->path() / "P.ZM1", "0 170\n0 -170\n");
  const std::vector<fs::path> frames =
      Play({"--size", "400x200", "--region", "150/-150/-5/5", "P.ZM1"}, "");
  ASSERT_EQ(frames.size(), 1u);
  const Frame f = Decode(frames[0], 400, 200);
  const std::vector<int> lit = f.LitColumns(100);
  ASSERT_FALSE(lit.empty());
  // 60 degrees over 400 pixels, 180 in the middle.
  EXPECT_EQ(lit.front(), 133);
  EXPECT_EQ(lit.back(), 267);
  EXPECT_EQ(lit.size(), 135u);
}

// Raw text is drawn as its conversion is: the frames of the raw file and
// of its ZM3, ZM2 and ZM0 files are the same bytes, on Mercator and the
// globe. Files overlaid take their --style colours in file order.
TEST_F(View, MapFilesDrawAsTheirRawText) {
  for (int form : {3, 2, 0}) ASSERT_EQ(Gridprep(dir_->path(), form, "M.ZM1").exit_code, 0);
  const std::string keys = "g,l";
  std::vector<std::string> raw_frames;
  for (const fs::path& f : Play({"--size", "300x200", "M.ZM1"}, keys)) {
    raw_frames.push_back(ReadFile(f));
  }
  ASSERT_EQ(raw_frames.size(), 3u);
  for (const char* name : {"M.ZM3", "M.ZM2", "M.ZM0"}) {
    std::vector<std::string> frames;
    for (const fs::path& f : Play({"--size", "300x200", name}, keys)) frames.push_back(ReadFile(f));
    EXPECT_TRUE(frames == raw_frames) << name;
  }
  WriteFile(dir_->path() / "N.ZM1", "0 -5\n0 15\n");
  const std::vector<fs::path> overlaid =
      Play({"--size", "400x200", "--region", "-20/20/-5/5", "--style", "red", "--style", "#00ff00",
            "M.ZM1", "N.ZM1"},
           "");
  ASSERT_EQ(overlaid.size(), 1u);
  const Frame f = Decode(overlaid[0], 400, 200);
  const auto colour = [&f](int x, int y) {
    const std::size_t i = 3 * (static_cast<std::size_t>(y) * f.width + x);
    return f.rgb.substr(i, 3);
  };
  EXPECT_EQ(colour(300, 50), std::string("\xff\0\0", 3));   // the meridian of M.ZM1
  EXPECT_EQ(colour(250, 100), std::string("\0\xff\0", 3));  // N.ZM1, drawn after it
}

// A longitude far out (1e30) lies off every copy of the world: the line to
// it is not drawn, the rest is, and the session ends.
TEST_F(View, FarOutLongitudeIsSkipped) {
  WriteFile(dir_->path() / "D.ZM1", "0 0\n0 1e30\n\n-10 10\n10 10\n");
  const std::vector<fs::path> frames =
      Play({"--size", "400x200", "--region", "-20/20/-5/5", "D.ZM1"}, "-,-,-,-,-,-,-,-,-,-");
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(Decode(frames[0], 400, 200).LitColumns(100), std::vector<int>{300});
}

// Only frames that differ are written; the graticule and help change it.
TEST_F(View, OnlyChangedFramesAreWritten) {
  const std::vector<std::string> args = {"--size", "200x100", "M.ZM1"};
  EXPECT_EQ(Play(args, "x,y,?,q,+").size(), 1u);  // nothing changes the picture; q ends
  EXPECT_EQ(Play(args, "c,c").size(), 3u);
  EXPECT_EQ(Play(args, "500:+,1000:-").size(), 3u);  // waits do not apply without a display
}

// s saves the view under the first name not taken, never over a file.
TEST_F(View, SaveTakesANewName) {
  WriteFile(dir_->path() / "zmtool-view-1.png", "keep");
  const std::vector<fs::path> frames = Play({"--size", "200x100", "M.ZM1"}, "s,+,s");
  EXPECT_EQ(ReadFile(dir_->path() / "zmtool-view-1.png"), "keep");
  ASSERT_TRUE(fs::exists(dir_->path() / "zmtool-view-2.png"));
  ASSERT_TRUE(fs::exists(dir_->path() / "zmtool-view-3.png"));
  EXPECT_EQ(ReadFile(dir_->path() / "zmtool-view-2.png"), ReadFile(frames[0]));
  EXPECT_EQ(ReadFile(dir_->path() / "zmtool-view-3.png"), ReadFile(frames[1]));
}

// Files that cannot be read and command lines that are wrong end the run
// before anything is drawn.
TEST_F(View, RefusesBeforeTheDisplayStarts) {
  fs::create_directory(dir_->path() / "folder");
  WriteFile(dir_->path() / "K", "nonsense@@");
  const struct {
    std::vector<std::string> args;
    int exit_code;
    const char* says;
  } kCases[] = {
      {{"view", "M.ZM1", "missing.ZM1"}, 1, "missing.ZM1"},
      {{"view", "folder"}, 1, "folder"},
      {{"view", "--display", "none", "--keys", "K", "M.ZM1"}, 2, "nonsense@@"},
      {{"view", "--display", "none", "--keys", "absent", "M.ZM1"}, 2, "absent"},
      {{"view", "--display", "none", "--keys", "folder", "M.ZM1"}, 2, "folder"},
      {{"view", "--display", "paper", "M.ZM1"}, 2, "paper"},
      {{"view", "--projection", "plain", "M.ZM1"}, 2, "plain"},
      {{"view", "--display", "none", "--frames", "nowhere", "M.ZM1"}, 3, "nowhere"},
  };
  for (const auto& c : kCases) {
    const RunResult r = Zmtool(dir_->path(), c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.says;
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    EXPECT_EQ(r.output, "");  // nothing drawn
  }
}

// A tmux pane of 100 x 30 cells: braille of 200 x 116 dots over all rows
// but the status line, 5 dots a degree. The meridians stand in cell
// columns 50 and 75; l moves them an eighth of the width (25 dots, 12.5
// cells) west; q ends the session with exit code 0.
class ViewOnTmux : public View {
 protected:
  void TearDown() override { Tmux({"kill-server"}); }

  RunResult Tmux(const std::vector<std::string>& args) {
    test_support::Command c;
    c.program = "tmux";
    c.args = {"-S", (dir_->path() / "tmux.sock").string()};
    c.args.insert(c.args.end(), args.begin(), args.end());
    c.time_limit = 20;
    return test_support::Run(c);
  }

  // The pane's text once `row` holds braille at `columns` (cell columns of
  // code points, counted as one each), or the last text seen.
  bool WaitForColumns(int row, const std::vector<int>& columns, std::string& seen) {
    for (int i = 0; i < 100; ++i) {
      seen = Tmux({"capture-pane", "-p", "-t", "v"}).output;
      if (BrailleColumns(seen, row) == columns) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  static std::vector<int> BrailleColumns(const std::string& screen, int row) {
    std::size_t start = 0;
    for (int r = 0; r < row; ++r) {
      start = screen.find('\n', start);
      if (start == std::string::npos) return {};
      ++start;
    }
    std::vector<int> columns;
    int column = 0;
    for (std::size_t i = start; i < screen.size() && screen[i] != '\n'; ++column) {
      const auto lead = static_cast<unsigned char>(screen[i]);
      // Braille patterns: U+2800..U+28FF, E2 A0..A3 xx in UTF-8; a blank
      // pattern is no ink.
      if (lead == 0xE2 && i + 2 < screen.size() &&
          (static_cast<unsigned char>(screen[i + 1]) & 0xFC) == 0xA0 &&
          !(static_cast<unsigned char>(screen[i + 1]) == 0xA0 &&
            static_cast<unsigned char>(screen[i + 2]) == 0x80)) {
        columns.push_back(column);
      }
      i += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    }
    return columns;
  }
};

TEST_F(ViewOnTmux, BrailleFollowsTheKeys) {
  const std::string command = "cd " + dir_->path().string() + " && " + ZMTOOL_BIN +
                              " view --display braille --region -20/20/-5/5 M.ZM1;"
                              " echo exit=$?; sleep 30";
  ASSERT_EQ(Tmux({"new-session", "-d", "-s", "v", "-x", "100", "-y", "30", command}).exit_code, 0);
  std::string seen;
  EXPECT_TRUE(WaitForColumns(10, {50, 75}, seen)) << seen;
  EXPECT_NE(seen.find("of 4 points"), std::string::npos) << seen;  // the status line
  Tmux({"send-keys", "-t", "v", "l"});
  EXPECT_TRUE(WaitForColumns(10, {37, 62}, seen)) << seen;
  Tmux({"send-keys", "-t", "v", "q"});
  for (int i = 0; i < 100 && seen.find("exit=") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    seen = Tmux({"capture-pane", "-p", "-t", "v"}).output;
  }
  EXPECT_NE(seen.find("exit=0"), std::string::npos) << seen;
}

// The PNG of the kitty image with id `id` that the output sends after
// `from`: its pieces' base64 joined and decoded by base64(1); empty when
// it is not all there yet.
std::string KittyPng(const std::string& output, int id, std::size_t& from) {
  const std::string start = "\x1b_Ga=T,f=100,q=2,C=1,i=" + std::to_string(id) + ",";
  std::size_t at = output.find(start, from);
  if (at == std::string::npos) return "";
  std::string data;
  for (;;) {
    const std::size_t semicolon = output.find(';', at);
    const std::size_t end = output.find("\x1b\\", at);
    if (semicolon == std::string::npos || end == std::string::npos) return "";
    data += output.substr(semicolon + 1, end - semicolon - 1);
    const bool last = output.compare(semicolon - 3, 3, "m=0") == 0;
    at = end + 2;
    if (last) break;
  }
  from = at;
  test_support::Command c;
  c.program = "base64";
  c.args = {"-d"};
  c.input = data;
  return test_support::Run(c).output;
}

// On a terminal of 80 x 24 cells of 8 x 16 pixels that is taken to speak
// the kitty protocol: 640 x 368 pixels over the rows above the status
// line, 16 a degree, the meridians at 320 and 480. The images sent are
// decoded; l moves them 80 pixels; q gives the terminal back as it was,
// the images deleted.
TEST_F(View, KittyImagesFollowTheKeys) {
  test_support::Command c;
  c.program = ZMTOOL_BIN;
  c.args = {"view", "--display", "kitty", "--region", "-20/20/-5/5", "M.ZM1"};
  c.directory = dir_->path();
  c.environment = test_support::EnvironmentWithout("ZMTOOL_VIEW_KEYS");
  c.time_limit = 60;
  test_support::TerminalSize size;
  size.width_pixels = 640;
  size.height_pixels = 384;
  test_support::TerminalRun run(c, size);
  ASSERT_TRUE(run.WaitFor("of 4 points")) << run.output();
  std::size_t from = 0;
  const std::string first = KittyPng(run.output(), 1, from);
  ASSERT_FALSE(first.empty());
  WriteFile(dir_->path() / "first.png", first);
  EXPECT_EQ(Decode(dir_->path() / "first.png", 640, 368).LitColumns(184),
            (std::vector<int>{320, 480}));
  run.Type("l");
  // The first image is deleted once the second is whole.
  ASSERT_TRUE(run.WaitFor("a=d,d=I,i=1")) << "the first image deleted";
  const std::string second = KittyPng(run.output(), 2, from);
  ASSERT_FALSE(second.empty());
  WriteFile(dir_->path() / "second.png", second);
  EXPECT_EQ(Decode(dir_->path() / "second.png", 640, 368).LitColumns(184),
            (std::vector<int>{240, 400}));
  run.Type("q");
  EXPECT_EQ(run.Finish(), 0);
  EXPECT_TRUE(run.ModesRestored());
  EXPECT_NE(run.output().rfind("a=d,d=I,i=2"), std::string::npos);
}

// The window of 1024 x 640 pixels: 25.6 a degree, the meridians at 512
// and 768. Real keys and the mouse through xdotool; the frames written
// show each state the window was drawn in.
TEST_F(View, WindowFollowsKeysAndMouse) {
  test_support::VirtualXServer x(1280, 800);
  if (x.display().empty()) SKIP_WITHOUT("the virtual X server (Xvfb)");
  if (Helper(x.display(), {"xdotool", "version"}).empty()) SKIP_WITHOUT("xdotool");
  fs::create_directory(dir_->path() / "frames");
  test_support::Command c;
  c.program = ZMTOOL_BIN;
  c.args = {"view",   "--display", "window",      "--frames",
            "frames", "--region",  "-20/20/-5/5", "M.ZM1"};
  c.directory = dir_->path();
  c.environment = XEnvironment(x.display());
  c.time_limit = 60;
  test_support::Process view(c, NullFd(), NullFd(), NullFd());
  std::string window;
  for (int tries = 0; tries < 100 && window.empty(); ++tries) {
    window = Helper(x.display(), {"xdotool", "search", "--name", "km/px"});
    if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(window.empty());
  window = window.substr(0, window.find('\n'));
  Helper(x.display(), {"xdotool", "windowmove", "--sync", window, "0", "0"});
  Helper(x.display(), {"xdotool", "windowfocus", "--sync", window});
  const auto frames_written = [&](std::size_t n) {
    for (int i = 0; i < 100; ++i) {
      std::size_t count = 0;
      for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_->path() / "frames")) {
        ++count;
      }
      if (count >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  };
  ASSERT_TRUE(frames_written(1));
  Helper(x.display(), {"xdotool", "key", "--window", window, "l"});
  ASSERT_TRUE(frames_written(2));
  Helper(x.display(), {"xdotool", "key", "--window", window, "h"});
  ASSERT_TRUE(frames_written(3));
  // Each action waits for its frame: actions that arrive together are
  // drawn as one frame, and q among them would end before it.
  Helper(x.display(), {"xdotool", "mousemove", "--window", window, "512", "320", "mousedown", "1",
                       "mousemove", "--window", window, "612", "320", "mouseup", "1"});
  ASSERT_TRUE(frames_written(4));
  Helper(x.display(), {"xdotool", "mousemove", "--window", window, "868", "320", "click", "4"});
  ASSERT_TRUE(frames_written(5));
  Helper(x.display(), {"xdotool", "key", "--window", window, "q"});
  const std::optional<test_support::Ending> ending = [&] {
    for (int i = 0; i < 100; ++i) {
      if (auto e = view.TryWait()) return e;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return view.TryWait();
  }();
  ASSERT_TRUE(ending.has_value()) << "q did not end the session";
  EXPECT_EQ(ending->exit_code, 0);
  std::vector<fs::path> frames;
  for (const auto& e : fs::directory_iterator(dir_->path() / "frames")) frames.push_back(e.path());
  std::sort(frames.begin(), frames.end());
  ASSERT_GE(frames.size(), 5u);
  EXPECT_EQ(Decode(frames[0], 1024, 640).LitColumns(320), (std::vector<int>{512, 768}));
  EXPECT_EQ(Decode(frames[1], 1024, 640).LitColumns(320), (std::vector<int>{384, 640}));
  EXPECT_EQ(Decode(frames[2], 1024, 640).LitColumns(320), (std::vector<int>{512, 768}));
  // Dragged 100 pixels east, then the wheel at the meridian of 10 degrees:
  // it stays under the pointer, the other moves away from it.
  EXPECT_EQ(Decode(frames.back(), 1024, 640).LitColumns(320), (std::vector<int>{484, 868}));
}

}  // namespace
