// Pictures from plot open in real readers: the PNG decodes and has ink on
// the coastline and none out at sea, the SVG parses as XML, the PDF
// converts to a picture and its graticule labels to text. Lines across the
// antimeridian and the far side of the globe are not drawn; a region
// across the 180th meridian draws both sides of it.

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "ZmtoolRun.h"

namespace {

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB
  bool Dark(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
    return ((p >> 16) & 0xFF) < 128 && ((p >> 8) & 0xFF) < 128 && (p & 0xFF) < 128;
  }
  bool DarkNear(int x, int y, int reach) const {
    for (int dy = -reach; dy <= reach; ++dy) {
      for (int dx = -reach; dx <= reach; ++dx) {
        if (Dark(x + dx, y + dy)) return true;
      }
    }
    return false;
  }
  int DarkCount() const {
    int count = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) count += Dark(x, y);
    }
    return count;
  }
};

Picture DecodePng(const std::string& path) {
  Picture picture;
  cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
  EXPECT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS) << path;
  if (cairo_surface_status(png) == CAIRO_STATUS_SUCCESS) {
    // Drawn onto a known format, whatever the file's colour type.
    picture.width = cairo_image_surface_get_width(png);
    picture.height = cairo_image_surface_get_height(png);
    cairo_surface_t* rgb =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width, picture.height);
    cairo_t* cr = cairo_create(rgb);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_surface(cr, png, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(rgb);
    const unsigned char* data = cairo_image_surface_get_data(rgb);
    const int stride = cairo_image_surface_get_stride(rgb);
    for (int y = 0; y < picture.height; ++y) {
      const auto* row =
          reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
      picture.pixels.insert(picture.pixels.end(), row, row + picture.width);
    }
    cairo_surface_destroy(rgb);
  }
  cairo_surface_destroy(png);
  return picture;
}

// Raw points of the crude coastline that end a drawn segment.
struct RawPoint {
  double lat, lon;
};

std::vector<RawPoint> ContinuationPoints(const std::string& raw) {
  std::vector<RawPoint> points;
  std::istringstream lines(raw);
  std::string line;
  bool after_break = true;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
      after_break = true;
      continue;
    }
    std::istringstream fields(line);
    RawPoint p{};
    fields >> p.lat >> p.lon;
    if (!after_break) points.push_back(p);
    after_break = false;
  }
  return points;
}

class Plot : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    WriteFile(*dir_ / "W.ZM1", ReadFile(std::string(EXAMPLES_DIR) + "/WORLD-c.ZM1"));
    for (int form : {2, 0}) ASSERT_EQ(Gridprep(dir_->path(), form, "W.ZM1").exit_code, 0);
  }
  static void TearDownTestSuite() { delete dir_; }
  static RunResult Run(const std::vector<std::string>& args) { return Zmtool(dir_->path(), args); }
  static TempDir* dir_;
};

TempDir* Plot::dir_ = nullptr;

// 740x380 with a margin of 10 leaves 720x360 for the world: two pixels a
// degree, the corner (-180, 90) at (10, 10).
int PixelX(double lon) {
  return static_cast<int>(10 + (lon + 180) * 2);
}
int PixelY(double lat) {
  return static_cast<int>(10 + (90 - lat) * 2);
}

TEST_F(Plot, PngHasInkOnTheCoastAndNoneAtSea) {
  for (const char* file : {"W.ZM2", "W.ZM0"}) {
    const RunResult run = Run({"plot", file, "--projection", "plain", "--region", "-180/180/-90/90",
                               "--size", "740x380", "--style", "black", "-o", "plain.png"});
    ASSERT_EQ(run.exit_code, 0) << run.error;
    const Picture picture = DecodePng(*dir_ / "plain.png");
    ASSERT_EQ(picture.width, 740);
    ASSERT_EQ(picture.height, 380);
    const std::vector<RawPoint> coast = ContinuationPoints(ReadFile(*dir_ / "W.ZM1"));
    int missing = 0;
    for (std::size_t i = 0; i < coast.size(); i += 37) {
      missing += !picture.DarkNear(PixelX(coast[i].lon), PixelY(coast[i].lat), 2);
    }
    EXPECT_EQ(missing, 0) << file;
    struct Sea {
      double lat, lon;
      const char* name;
    };
    for (const Sea& sea : {Sea{-40, -120, "South Pacific"}, Sea{30, -45, "North Atlantic"},
                           Sea{-30, 80, "Indian Ocean"}}) {
      EXPECT_FALSE(picture.DarkNear(PixelX(sea.lon), PixelY(sea.lat), 12))
          << file << ": " << sea.name;
    }
  }
}

TEST_F(Plot, SvgAndPdfOpenInRealReaders) {
  ASSERT_EQ(Run({"plot", "W.ZM2", "--grid", "30", "-o", "world.svg"}).exit_code, 0);
  const std::string svg = *dir_ / "world.svg";
  EXPECT_EQ(RunProgram("/usr/bin/xmllint", dir_->path(), {"--noout", svg}).exit_code, 0);
  EXPECT_NE(ReadFile(svg).find("<svg"), std::string::npos);

  ASSERT_EQ(Run({"plot", "W.ZM0", "--projection", "globe", "--center", "45,10", "-o", "globe.pdf"})
                .exit_code,
            0);
  const RunResult convert = RunProgram("/usr/bin/pdftoppm", dir_->path(),
                                       {"-png", "-r", "36", "-singlefile", "globe.pdf", "globe"});
  ASSERT_EQ(convert.exit_code, 0) << convert.error;
  const Picture picture = DecodePng(*dir_ / "globe.png");
  EXPECT_GT(picture.width, 100);
  EXPECT_GT(picture.DarkCount(), 100);
  EXPECT_FALSE(picture.Dark(1, 1)) << "outside the globe";
}

// A polyline at 10N from 170E across the antimeridian to 170W, and a second
// one on the far side of the globe from 0,0.
TEST_F(Plot, AntimeridianAndFarSideAreNotDrawn) {
  WriteFile(*dir_ / "DATELINE.ZM1",
            "10 170\r\n10 175\r\n10 179.5\r\n10 -179.5\r\n10 -175\r\n10 -170\r\n");
  ASSERT_EQ(Gridprep(dir_->path(), 2, "DATELINE.ZM1").exit_code, 0);
  ASSERT_EQ(Run({"plot", "DATELINE.ZM2", "--projection", "plain", "--region", "-180/180/-90/90",
                 "--size", "740x380", "--style", "black:2", "-o", "dateline.png"})
                .exit_code,
            0);
  const Picture plain = DecodePng(*dir_ / "dateline.png");
  EXPECT_TRUE(plain.DarkNear(PixelX(172), PixelY(10), 2));
  EXPECT_TRUE(plain.DarkNear(PixelX(-172), PixelY(10), 2));
  EXPECT_FALSE(plain.DarkNear(PixelX(0), PixelY(10), 3)) << "a line across the whole map";

  ASSERT_EQ(Run({"plot", "DATELINE.ZM2", "--projection", "globe", "--center", "0,0", "--size",
                 "300x300", "--style", "black:2", "-o", "back.png"})
                .exit_code,
            0);
  EXPECT_EQ(DecodePng(*dir_ / "back.png").DarkCount(), 0) << "the far side shows";
  ASSERT_EQ(Run({"plot", "DATELINE.ZM2", "--projection", "globe", "--center", "10,180", "--size",
                 "300x300", "--style", "black:2", "-o", "front.png"})
                .exit_code,
            0);
  const Picture front = DecodePng(*dir_ / "front.png");
  EXPECT_GT(front.DarkCount(), 20);
  EXPECT_TRUE(front.DarkNear(150, 150, 2)) << "the middle of the line faces the viewer";
}

// The graticule was stepped by adding the spacing: --grid 0.001 grew to
// 3.7 GB, --grid 1e-20 never advanced, and a point at longitude 10^15
// stretched the map so far that --grid 30 ran out of memory. Lines are now
// counted and at least two pixels apart, the map keeps to longitudes
// within -360..360, and a segment to a far point is cut at the page.
TEST_F(Plot, GraticuleAndFarPointsAreBounded) {
  WriteFile(*dir_ / "FAR.ZM1",
            "10 10\r\n10 1e15\r\n\r\n30 20\r\n-10 -30\r\n\r\n0 100\r\n1e9 100\r\n");
  ASSERT_EQ(Gridprep(dir_->path(), 2, "FAR.ZM1").exit_code, 0);
  ASSERT_EQ(Run({"check", "FAR.ZM2"}).exit_code, 0);
  const std::vector<std::vector<std::string>> cases = {
      {"W.ZM2", "--grid", "0.001"},
      {"W.ZM2", "--grid", "1e-20"},
      {"W.ZM2", "--grid", "1e-20", "--projection", "globe"},
      {"FAR.ZM2", "--grid", "30"},
      {"FAR.ZM2", "--grid", "1e-20", "--projection", "plain"},
  };
  for (const std::vector<std::string>& c : cases) {
    std::vector<std::string> args = {"plot"};
    args.insert(args.end(), c.begin(), c.end());
    args.insert(args.end(), {"-o", "bounded.png"});
    SCOPED_TRACE(c[0] + " " + c[2] + (c.size() > 3 ? " " + c[4] : ""));
    const RunResult run = test_support::Run(
        {.program = ZMTOOL_BIN, .args = args, .directory = dir_->path(), .time_limit = 120});
    EXPECT_EQ(run.exit_code, 0) << run.error;
    EXPECT_EQ(DecodePng(*dir_ / "bounded.png").width, 1200);
  }
  ASSERT_EQ(Run({"plot", "FAR.ZM2", "--projection", "plain", "--region", "-180/180/-90/90",
                 "--size", "740x380", "--style", "black:2", "-o", "far.png"})
                .exit_code,
            0);
  const Picture far = DecodePng(*dir_ / "far.png");
  // A jump of more than 180 degrees of longitude is taken for the
  // antimeridian and not drawn; one of 10^9 degrees north is cut at the top.
  EXPECT_FALSE(far.DarkNear(PixelX(60), PixelY(10), 3)) << "a line across the map";
  EXPECT_TRUE(far.DarkNear(PixelX(-5), PixelY(10), 2)) << "the second polyline";
  EXPECT_TRUE(far.DarkNear(PixelX(100), PixelY(45), 2)) << "the third heads north off the map";
  EXPECT_TRUE(far.DarkNear(PixelX(100), PixelY(89), 2)) << "up to the edge";
  // A region 10^15 degrees wide is every longitude, one turn of the globe.
  const RunResult region = Run({"plot", "W.ZM2", "--region", "0/1e15/-10/10", "-o", "x.png"});
  EXPECT_EQ(region.exit_code, 0) << region.error;
}

// The Pacific was cut at 180: --region 150/210 drew nothing east of it,
// as every stored longitude lies within -180..180, and 150/-150 was
// refused. Both now draw the same picture, with Fiji, Samoa and Tonga east
// of 180 where they lie. 500x420 with a margin of 10 leaves 480x400 for
// 60 by 50 degrees: eight pixels a degree, the corner (150E, 0) at (10, 10).
TEST_F(Plot, PacificRegionDrawsBothSidesOfTheMeridian) {
  for (const char* region : {"150/210/-50/0", "150/-150/-50/0"}) {
    const RunResult run =
        Run({"plot", "W.ZM2", "--projection", "plain", "--region", region, "--size", "500x420",
             "--style", "black", "-o", std::string("pacific-") + region[4] + ".png"});
    ASSERT_EQ(run.exit_code, 0) << region << ": " << run.error;
  }
  EXPECT_EQ(ReadFile(*dir_ / "pacific-2.png"), ReadFile(*dir_ / "pacific--.png"));
  const Picture picture = DecodePng(*dir_ / "pacific-2.png");
  ASSERT_EQ(picture.width, 500);
  auto x_of = [](double lon) {
    return static_cast<int>(10 + (lon < 0 ? lon + 360 - 150 : lon - 150) * 8);
  };
  auto y_of = [](double lat) { return static_cast<int>(10 - lat * 8); };
  int east = 0, west = 0, missing = 0;
  for (const RawPoint& p : ContinuationPoints(ReadFile(*dir_ / "W.ZM1"))) {
    // Within the region and off its edges, where the clip cuts the lines.
    const bool inside = (p.lon > 150.25 || p.lon < -150.25) && p.lat > -49.75 && p.lat < -0.25;
    if (!inside) continue;
    (p.lon < 0 ? east : west) += 1;
    missing += !picture.DarkNear(x_of(p.lon), y_of(p.lat), 1);
  }
  EXPECT_GT(east, 10) << "points east of 180 in the region";
  EXPECT_GT(west, 100);
  EXPECT_EQ(missing, 0);
  // New Zealand's North Cape, and open sea either side of the meridian.
  EXPECT_TRUE(picture.DarkNear(x_of(173), y_of(-34.5), 3));
  EXPECT_FALSE(picture.DarkNear(x_of(-165), y_of(-35), 20)) << "a line across the map";
  EXPECT_FALSE(picture.DarkNear(x_of(190 - 360), y_of(-30), 20)) << "a line across the map";
}

// The labels of a graticule across 180 read as a map reads them, never
// 190; pdftotext takes them out of the PDF as text.
TEST_F(Plot, GraticuleLabelsReadInDegreesEastAndWest) {
  ASSERT_EQ(Run({"plot", "W.ZM2", "--region", "150/-150/-50/0", "--grid", "10", "-o", "pac.pdf"})
                .exit_code,
            0);
  const RunResult text = RunProgram("/usr/bin/pdftotext", dir_->path(), {"-raw", "pac.pdf", "-"});
  ASSERT_EQ(text.exit_code, 0) << text.error;
  std::istringstream words(text.output);
  std::vector<std::string> labels;
  for (std::string word; words >> word;) labels.push_back(word);
  const std::vector<std::string> expected = {"0\u00b0",    "10\u00b0S", "20\u00b0S",  "30\u00b0S",
                                             "40\u00b0S",  "50\u00b0S", "150\u00b0E", "160\u00b0E",
                                             "170\u00b0E", "180\u00b0", "170\u00b0W", "160\u00b0W",
                                             "150\u00b0W"};
  std::vector<std::string> sorted_labels = labels, sorted_expected = expected;
  std::sort(sorted_labels.begin(), sorted_labels.end());
  std::sort(sorted_expected.begin(), sorted_expected.end());
  EXPECT_EQ(sorted_labels, sorted_expected) << text.output;

  // A spacing of 2.5 keeps its decimal; a world from 180 eastwards ends at
  // 180 again.
  ASSERT_EQ(Run({"plot", "W.ZM2", "--projection", "plain", "--region", "-10/10/-5/5", "--grid",
                 "2.5", "-o", "fine.pdf"})
                .exit_code,
            0);
  const std::string fine = RunProgram("/usr/bin/pdftotext", dir_->path(), {"fine.pdf", "-"}).output;
  for (const char* label : {"2.5\u00b0E", "7.5\u00b0W", "0.0\u00b0", "2.5\u00b0S"}) {
    EXPECT_NE(fine.find(label), std::string::npos) << label << " in " << fine;
  }
}

TEST_F(Plot, RegionAcrossTheMeridianIsNoLongerRefused) {
  struct Case {
    const char* region;
    int exit_code;
    const char* why;
  };
  const Case kCases[] = {
      {"170/-170/-20/20", 0, "west above east runs across 180"},
      {"180/-180/-80/80", 0, "the whole world from 180 eastwards"},
      {"-200/-160/-20/20", 0, "a region that reaches past -180 itself"},
      {"30/30/-20/20", 2, "no width"},
      {"10/20/20/-20", 2, "south above north is no region"},
  };
  for (const Case& c : kCases) {
    const RunResult run = Run({"plot", "W.ZM2", "--region", c.region, "-o", "region.png"});
    EXPECT_EQ(run.exit_code, c.exit_code) << c.why << ": " << run.error;
  }
}

}  // namespace
