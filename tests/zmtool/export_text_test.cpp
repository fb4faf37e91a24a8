// Export's text formats written as it reads: its own GeoJSON writer
// against the driver's bytes, and the one-pass rewrite of the formats GDAL
// writes against long lines, each file read back by ogrinfo or import.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "WorldMaps.h"
#include "ZmtoolRun.h"

namespace {

namespace fs = std::filesystem;

RunResult Ogrinfo(const TempDir& dir, const std::vector<std::string>& args) {
  return RunProgram("ogrinfo", dir.path(), args);
}

using World = WorldMaps;

// GeoJSON is written by our own writer unless a layer option or another
// system asks for the driver; any option (here the driver's own default)
// makes the driver write it, and both must give the same bytes for every
// form, with the meridian split, whole lines, --where (none kept too),
// several inputs and a layer name JSON must escape.
TEST_F(World, OwnGeoJsonIsTheDriversBytes) {
  WriteFile(*dir_ / "AM.ZM1", "-17 178\r\n-17.5 179.5\r\n-18 -179.5\r\n-18.5 -178\r\n\r\n5 6\r\n");
  const std::vector<std::vector<std::string>> cases = {
      {"WORLD.ZM3"},
      {"WORLD.ZM2"},
      {"WORLD.ZM0"},
      {"WORLD.ZM1"},
      {"AM.ZM1"},
      {"AM.ZM1", "--whole-lines"},
      {"WORLD.ZM2", "--where", "points > 20 AND polyline < 300"},
      {"WORLD.ZM2", "--where", "points < 0"},
      {"AM.ZM1", "WORLD.ZM3", "--layer", "q\"b\\s/t\tx\x01\x7f\xc3\xa9"},
  };
  for (const std::vector<std::string>& inputs : cases) {
    SCOPED_TRACE(inputs[0] + (inputs.size() > 1 ? " " + inputs[1] : ""));
    std::vector<std::string> own = {"export"};
    own.insert(own.end(), inputs.begin(), inputs.end());
    // The layer is named after the output unless named.
    if (std::find(own.begin(), own.end(), "--layer") == own.end())
      own.insert(own.end(), {"--layer", "w"});
    std::vector<std::string> driver = own;
    own.insert(own.end(), {"-o", "own.geojson"});
    driver.insert(driver.end(), {"-lco", "WRITE_NAME=YES", "-o", "driver.geojson"});
    const RunResult ours = Zmtool(dir_->path(), own);
    ASSERT_EQ(ours.exit_code, 0) << ours.error;
    ASSERT_EQ(Zmtool(dir_->path(), driver).exit_code, 0);
    const std::string text = ReadFile(*dir_ / "own.geojson");
    EXPECT_TRUE(text == ReadFile(*dir_ / "driver.geojson")) << text.substr(0, 2000);
    const RunResult info = Ogrinfo(*dir_, {"-so", "-al", "own.geojson"});
    EXPECT_EQ(info.exit_code, 0) << info.error;
    EXPECT_NE(info.output.find("Feature Count: "), std::string::npos);
  }
}

// The text formats' numbers are put in while the driver's file is copied
// in pieces: a line string far longer than one piece still comes back as
// the converter's file.
TEST(Export, LongLineKeepsEveryNumberInEveryTextFormat) {
  TempDir dir;
  std::string raw;
  for (int i = 0; i < 20000; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "%.7f %.7f\r\n", -60 + i * 0.0061237, 100 + i * 0.00137);
    raw += line;
  }
  WriteFile(dir / "LONG.ZM1", raw);
  ASSERT_EQ(Gridprep(dir.path(), 2, "LONG.ZM1").exit_code, 0);
  for (const char* output : {"l.kml", "l.gml", "l.gpx", "l.gmt", "l.geojson", "l.csv"}) {
    SCOPED_TRACE(output);
    const RunResult run = Zmtool(dir.path(), {"export", "LONG.ZM2", "--whole-lines", "-o", output});
    ASSERT_EQ(run.exit_code, 0) << run.error;
    std::vector<std::string> args = {"import", output, "-o", "BACK.ZM1"};
    if (std::string(output) == "l.csv") args.insert(args.end(), {"--s-srs", "EPSG:4326"});
    const RunResult back = Zmtool(dir.path(), args);
    ASSERT_EQ(back.exit_code, 0) << back.error;
    ASSERT_EQ(Gridprep(dir.path(), 2, "BACK.ZM1").exit_code, 0);
    EXPECT_TRUE(ReadFile(dir / "BACK.ZM2") == ReadFile(dir / "LONG.ZM2"));
  }
}

}  // namespace
