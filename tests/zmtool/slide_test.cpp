// Maps as slides: plot -o MAP.PIC draws one full-screen picture at the
// adapter's own pixels, seen on its 4:3 monitor, with lines one pixel wide
// and unbroken (an anti-aliased picture dithered to one bit came out with
// dotted graticule lines). The file is read by the real clients: flikka
// shows it and dumps the screen, picmake lists it and builds on it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ZmtoolRun.h"
#include "tests/support/Pbm.h"

namespace {

constexpr double kDegree = 0.017453292519943295769;

struct Adapter {
  const char* name;
  int driver, mode, width, height;
  double aspect;  // how tall a pixel is seen, to its width
};

constexpr Adapter kCga{"cga", 1, 4, 640, 200, 2.4};
constexpr Adapter kHercules{"hercules", 7, 0, 720, 348, 3.0 * 720 / (4.0 * 348)};

// The one picture of a slide: its header and its pixels.
struct Slide {
  int version = -1, draw_only = -1, driver = -1, mode = -1, x = -1, y = -1;
  int width = 0, height = 0;
  std::vector<std::uint8_t> rows;

  bool Lit(int px, int py) const {
    if (px < 0 || py < 0 || px >= width || py >= height) return false;
    const std::size_t row_bytes = (static_cast<std::size_t>(width) + 7) / 8;
    return (rows[static_cast<std::size_t>(py) * row_bytes + static_cast<std::size_t>(px) / 8] >>
            (7 - px % 8)) &
           1;
  }
};

int U16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8);
}

Slide ReadSlide(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = test_support::ReadFileBytes(path);
  Slide slide;
  if (bytes.size() < 16) {
    ADD_FAILURE() << path << " holds no picture";
    return slide;
  }
  slide.version = bytes[0];
  slide.draw_only = bytes[1];
  slide.driver = U16(bytes, 2);
  slide.mode = U16(bytes, 4);
  const int image_size = U16(bytes, 6);
  slide.x = U16(bytes, 8);
  slide.y = U16(bytes, 10);
  slide.width = U16(bytes, 12) + 1;
  slide.height = U16(bytes, 14) + 1;
  EXPECT_EQ(bytes.size(), 12u + image_size) << "one picture, and nothing after it";
  EXPECT_EQ(image_size, 4 + slide.height * ((slide.width + 7) / 8));
  slide.rows.assign(bytes.begin() + 16, bytes.end());
  slide.rows.resize(static_cast<std::size_t>(slide.height) * ((slide.width + 7) / 8));
  return slide;
}

// The frame around a plane map: the outermost rows and columns lit across
// more than half of the screen and of the frame.
struct Box {
  int left = -1, top = -1, right = -1, bottom = -1;
};

Box FindFrame(const Slide& s) {
  Box box;
  for (int y = 0; y < s.height; ++y) {
    int lit = 0;
    for (int x = 0; x < s.width; ++x) lit += s.Lit(x, y);
    if (lit > s.width / 2) {
      if (box.top < 0) box.top = y;
      box.bottom = y;
    }
  }
  for (int x = 0; x < s.width; ++x) {
    int lit = 0;
    for (int y = box.top; y <= box.bottom; ++y) lit += s.Lit(x, y);
    if (lit > (box.bottom - box.top) / 2) {
      if (box.left < 0) box.left = x;
      box.right = x;
    }
  }
  return box;
}

bool ColumnLit(const Slide& s, int x, int top, int bottom) {
  for (int y = top; y <= bottom; ++y) {
    if (!s.Lit(x, y)) return false;
  }
  return true;
}

bool RowLit(const Slide& s, int y, int left, int right) {
  for (int x = left; x <= right; ++x) {
    if (!s.Lit(x, y)) return false;
  }
  return true;
}

double Mercator(double lat) {
  return std::log(std::tan(M_PI / 4 + lat * kDegree / 2));
}

class Slides : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    WriteFile(*dir_ / "W.ZM1", ReadFile(std::string(EXAMPLES_DIR) + "/WORLD-c.ZM1"));
    ASSERT_EQ(Gridprep(dir_->path(), 2, "W.ZM1").exit_code, 0);
    // One point near the south pole, off every region drawn here: a slide
    // of the graticule alone.
    WriteFile(*dir_ / "DOT.ZM1", "-89 0\r\n");
    ASSERT_EQ(Gridprep(dir_->path(), 2, "DOT.ZM1").exit_code, 0);
  }
  static void TearDownTestSuite() { delete dir_; }
  static RunResult Run(const std::vector<std::string>& args) { return Zmtool(dir_->path(), args); }
  static RunResult Plot(std::vector<std::string> args, const std::string& output) {
    args.insert(args.begin(), "plot");
    args.insert(args.end(), {"-o", output});
    return Run(args);
  }
  static TempDir* dir_;
};

TempDir* Slides::dir_ = nullptr;

// The Pacific, 150E to 150W and 50S to 0, on both adapters in both plane
// projections. Each meridian is one whole column and each parallel one
// whole row of the frame, one pixel thick, where the projection puts them
// with the frame's scale across and that scale over the pixel's aspect
// down; the frame itself has the region's shape as the monitor shows it.
// The frame's edges and each line lie in the pixel their place falls in, so
// a line may sit up to a pixel either side of where the frame's pixels
// alone put it, and a little more for the scale taken from them.
TEST_F(Slides, GraticuleLinesAreWholeOnePixelLinesWhereTheProjectionSays) {
  constexpr double kSlack = 1.5;
  for (const Adapter& adapter : {kCga, kHercules}) {
    for (const char* projection : {"plain", "mercator"}) {
      SCOPED_TRACE(std::string(adapter.name) + " " + projection);
      const RunResult run = Plot({"DOT.ZM2", "--adapter", adapter.name, "--projection", projection,
                                  "--region", "150/-150/-50/0", "--grid", "10"},
                                 "GRID.PIC");
      ASSERT_EQ(run.exit_code, 0) << run.error;
      const Slide slide = ReadSlide(*dir_ / "GRID.PIC");
      ASSERT_EQ(slide.width, adapter.width);
      ASSERT_EQ(slide.height, adapter.height);
      EXPECT_EQ(slide.driver, adapter.driver);
      EXPECT_EQ(slide.mode, adapter.mode);
      EXPECT_EQ(slide.x, 0);
      EXPECT_EQ(slide.y, 0);
      EXPECT_EQ(slide.draw_only, 0);

      const Box f = FindFrame(slide);
      ASSERT_GT(f.right - f.left, adapter.width / 2);
      const bool mercator = std::string(projection) == "mercator";
      auto y_of = [&](double lat) { return mercator ? Mercator(lat) : lat * kDegree; };
      const double across = 60 * kDegree, down = y_of(0) - y_of(-50);
      const double per_radian = (f.right - f.left) / across;
      EXPECT_NEAR((f.bottom - f.top) * adapter.aspect / per_radian, down, 0.02 * down)
          << "the frame's shape on the monitor";

      for (int lon = 150; lon <= 210; lon += 10) {
        const double x = f.left + (lon - 150) * kDegree * per_radian;
        int whole = 0, near = 0;
        for (int c = static_cast<int>(x) - 3; c <= static_cast<int>(x) + 3; ++c) {
          if (!ColumnLit(slide, c, f.top, f.bottom)) continue;
          ++whole;
          near += std::fabs(c - x) <= kSlack;
        }
        EXPECT_EQ(whole, 1) << "meridian " << lon << " one pixel thick, unbroken";
        EXPECT_EQ(near, 1) << "meridian " << lon << " expected at column " << x;
      }
      for (int lat = 0; lat >= -50; lat -= 10) {
        const double y = f.top + (y_of(0) - y_of(lat)) * per_radian / adapter.aspect;
        int whole = 0, near = 0;
        for (int r = static_cast<int>(y) - 3; r <= static_cast<int>(y) + 3; ++r) {
          if (!RowLit(slide, r, f.left, f.right)) continue;
          ++whole;
          near += std::fabs(r - y) <= kSlack;
        }
        EXPECT_EQ(whole, 1) << "parallel " << lat << " one pixel thick, unbroken";
        EXPECT_EQ(near, 1) << "parallel " << lat << " expected at row " << y;
      }
    }
  }
}

// On the globe every line is a curve walked pixel to pixel: each lit pixel
// has a lit neighbour (anti-aliased lines dithered to one bit fell apart
// into dots), and the globe is round on the monitor.
TEST_F(Slides, GlobeLinesAreConnectedAndTheGlobeIsRound) {
  for (const Adapter& adapter : {kCga, kHercules}) {
    SCOPED_TRACE(adapter.name);
    ASSERT_EQ(Plot({"DOT.ZM2", "--adapter", adapter.name, "--projection", "globe", "--center",
                    "35,20", "--grid", "15"},
                   "GLOBE.PIC")
                  .exit_code,
              0);
    const Slide slide = ReadSlide(*dir_ / "GLOBE.PIC");
    int lit = 0, alone = 0;
    int left = slide.width, right = -1, top = slide.height, bottom = -1;
    for (int y = 0; y < slide.height; ++y) {
      for (int x = 0; x < slide.width; ++x) {
        if (!slide.Lit(x, y)) continue;
        ++lit;
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
        bool neighbour = false;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) neighbour |= (dx || dy) && slide.Lit(x + dx, y + dy);
        }
        alone += !neighbour;
      }
    }
    EXPECT_GT(lit, 2000);
    EXPECT_EQ(alone, 0);
    const double wide = right - left + 1, tall = (bottom - top + 1) * adapter.aspect;
    EXPECT_NEAR(wide / tall, 1.0, 0.02);
  }
}

// flikka, with no display and no keys, shows the slide once and dumps the
// screen: the very bits plotted. A draw-only slide is drawn but is no
// screen of the show, so nothing is dumped.
TEST_F(Slides, FlikkaShowsTheSlideAsPlotted) {
  for (const Adapter& adapter : {kCga, kHercules}) {
    for (const bool draw_only : {false, true}) {
      SCOPED_TRACE(std::string(adapter.name) + (draw_only ? " draw-only" : ""));
      std::vector<std::string> args = {"W.ZM2", "--adapter", adapter.name, "--grid", "30"};
      if (draw_only) args.push_back("--draw-only");
      ASSERT_EQ(Plot(args, "WORLD.PIC").exit_code, 0);
      const Slide slide = ReadSlide(*dir_ / "WORLD.PIC");
      EXPECT_EQ(slide.draw_only, draw_only ? 1 : 0);
      const std::filesystem::path dump =
          *dir_ / (std::string("dump-") + adapter.name + (draw_only ? "-d" : ""));
      std::filesystem::create_directory(dump);
      std::vector<std::string> environment = test_support::EnvironmentWithout("FLIKKA_");
      environment.insert(environment.end(), {"FLIKKA_DISPLAY=none", "FLIKKA_CLOCK=virtual",
                                             "FLIKKA_KEYS=", "FLIKKA_DUMP=" + dump.string()});
      const RunResult show = test_support::Run({.program = FLIKKA_BIN,
                                                .args = {"WORLD.PIC"},
                                                .directory = dir_->path(),
                                                .environment = environment,
                                                .merge_error = true});
      EXPECT_EQ(show.exit_code, 0) << show.output;
      EXPECT_NE(show.output.find(draw_only ? "screens in file: 0." : "screens in file: 1."),
                std::string::npos)
          << show.output;
      const bool dumped = std::filesystem::exists(dump / "00001.pbm");
      EXPECT_EQ(dumped, !draw_only);
      EXPECT_FALSE(std::filesystem::exists(dump / "00002.pbm"));
      if (!dumped) continue;
      const test_support::Pbm screen = test_support::ReadPbm(dump / "00001.pbm");
      ASSERT_EQ(screen.width, slide.width);
      ASSERT_EQ(screen.height, slide.height);
      EXPECT_TRUE(screen.rows == slide.rows) << "the dumped screen differs from the plot";
    }
  }
}

// picmake lists the slide, and building from what it takes out gives the
// same file byte for byte: the map's picture is taken as it is, not
// dithered again, and further pictures go after it.
TEST_F(Slides, PicmakeListsTheSlideAndBuildsOnIt) {
  ASSERT_EQ(Plot({"W.ZM2", "--adapter", "hercules", "--draw-only"}, "MAP.PIC").exit_code, 0);
  const RunResult list = RunProgram(PICMAKE_BIN, dir_->path(), {"--list", "MAP.PIC"});
  EXPECT_EQ(list.exit_code, 0) << list.error;
  EXPECT_EQ(list.output,
            "--adapter=hercules --pic-version=2 --position=0,0 --size=720x348 --draw-only "
            "001.png\n");
  EXPECT_EQ(list.error, "");

  ASSERT_EQ(RunProgram(PICMAKE_BIN, dir_->path(), {"--extract", "MAP.PIC", "parts"}).exit_code, 0);
  std::istringstream words(ReadFile(*dir_ / "parts" / "pictures.txt"));
  std::vector<std::string> args = {"SHOW.PIC"};
  for (std::string word; words >> word;) args.push_back(word);
  WriteFile(*dir_ / "parts" / "mark.pbm", std::string("P1\n2 2\n1 0\n0 1\n"));
  args.insert(args.end(), {"--shown", "--no-fit", "--position=100,50", "mark.pbm"});
  const RunResult build = RunProgram(PICMAKE_BIN, *dir_ / "parts", args);
  ASSERT_EQ(build.exit_code, 0) << build.error;
  const std::string map = ReadFile(*dir_ / "MAP.PIC");
  const std::string show = ReadFile(*dir_ / "parts" / "SHOW.PIC");
  ASSERT_GT(show.size(), map.size());
  EXPECT_TRUE(show.compare(0, map.size(), map) == 0) << "the map's picture as plotted";
}

TEST_F(Slides, OutputKindAndSlideOptions) {
  struct Case {
    std::vector<std::string> args;
    const char* output;
    int exit_code;
    const char* why;
  };
  const Case kCases[] = {
      {{}, "lower.pic", 0, "the name's case does not matter"},
      {{"--format", "pic"}, "slide.bin", 0, "--format names the kind"},
      {{"--size", "320x200"}, "SIZED.PIC", 2, "the adapter's screen is the size"},
      {{"--adapter", "cga"}, "map.png", 2, "an adapter is for slides"},
      {{"--draw-only"}, "map.svg", 2, "draw-only is for slides"},
      {{"--adapter", "ega"}, "EGA.PIC", 2, "CGA and Hercules only"},
      {{"--draw-only=yes"}, "FLAG.PIC", 2, "a flag takes no value"},
  };
  for (const Case& c : kCases) {
    std::vector<std::string> args = {"W.ZM2"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = Plot(args, c.output);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.why << ": " << run.error;
    if (c.exit_code == 0) {
      EXPECT_EQ(ReadSlide(*dir_ / c.output).driver, kCga.driver) << c.why;
    }
  }
  // Standard output gets the same bytes as a file.
  const RunResult piped = Plot({"W.ZM2", "--format", "pic"}, "-");
  ASSERT_EQ(piped.exit_code, 0) << piped.error;
  EXPECT_EQ(piped.output, ReadFile(*dir_ / "lower.pic"));
}

}  // namespace
