// One coastline across the 180th meridian, as GIS data stores it (a step
// from 179.5 to -179.5), through shape, plot and export: each takes the
// step as the one degree east it is.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ZmtoolRun.h"

namespace {

namespace fs = std::filesystem;

const char* const kAcross = "-17 178\r\n-17.5 179.5\r\n-18 -179.5\r\n-18.5 -178\r\n";

std::string GdalProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path == nullptr ? "/usr/bin" : path);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (fs::exists(fs::path(dir) / name)) return (fs::path(dir) / name).string();
  }
  return "/usr/bin/" + name;
}

using Line = std::vector<std::pair<double, double>>;

// Every line string of a GeoJSON file, the parts of a multi-line each one.
std::vector<Line> GeoJsonLines(const std::string& text) {
  std::vector<Line> lines;
  const nlohmann::json doc = nlohmann::json::parse(text);
  for (const auto& feature : doc["features"]) {
    const auto& geometry = feature["geometry"];
    auto add = [&](const nlohmann::json& coordinates) {
      lines.emplace_back();
      for (const auto& p : coordinates)
        lines.back().emplace_back(p[0].get<double>(), p[1].get<double>());
    };
    if (geometry["type"] == "LineString") add(geometry["coordinates"]);
    if (geometry["type"] == "MultiLineString") {
      for (const auto& part : geometry["coordinates"]) add(part);
    }
  }
  return lines;
}

// The subpaths of an SVG's strokes: each "M" starts one, each "L" goes on.
std::vector<Line> SvgSubpaths(const std::string& svg) {
  std::vector<Line> paths;
  const std::string key = " d=\"";
  for (std::size_t at = svg.find(key); at != std::string::npos; at = svg.find(key, at)) {
    at += key.size();
    const std::size_t end = svg.find('"', at);
    if (end == std::string::npos) break;
    std::istringstream words(svg.substr(at, end - at));
    std::string op;
    double x = 0, y = 0;
    while (words >> op >> x >> y) {
      if (op == "M" || paths.empty()) paths.emplace_back();
      paths.back().emplace_back(x, y);
    }
  }
  return paths;
}

class Antimeridian : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile(dir_ / "AM.ZM1", kAcross); }
  RunResult Run(const std::vector<std::string>& args) { return Zmtool(dir_.path(), args); }
  TempDir dir_;
};

TEST_F(Antimeridian, ShapePlotAndExportAgree) {
  // shape: the box across 180 holds the whole line; before, the step ran
  // 359 degrees west and was cut into spikes to both edges.
  const RunResult shaped =
      Run({"shape", "AM.ZM1", "--clip", "170,-25,-170,-10", "--simplify", "0.01", "-o", "C.ZM1"});
  ASSERT_EQ(shaped.exit_code, 0) << shaped.error;
  EXPECT_EQ(ReadFile(dir_ / "C.ZM1"), kAcross);

  // plot: the same box as a region draws one stroke, going east; on the
  // world map the stroke breaks at the meridian, where export splits it.
  const RunResult region = Run(
      {"plot", "AM.ZM1", "--projection", "plain", "--region", "170,-25,-170,-10", "-o", "R.svg"});
  ASSERT_EQ(region.exit_code, 0) << region.error;
  const std::vector<Line> stroke = SvgSubpaths(ReadFile(dir_ / "R.svg"));
  ASSERT_EQ(stroke.size(), 1u);
  ASSERT_EQ(stroke[0].size(), 4u);
  for (std::size_t i = 1; i < 4; ++i) EXPECT_GT(stroke[0][i].first, stroke[0][i - 1].first);
  const RunResult world = Run(
      {"plot", "AM.ZM1", "--projection", "plain", "--region", "-180/180/-25/-10", "-o", "W.svg"});
  ASSERT_EQ(world.exit_code, 0) << world.error;
  const std::vector<Line> strokes = SvgSubpaths(ReadFile(dir_ / "W.svg"));
  ASSERT_EQ(strokes.size(), 2u);
  EXPECT_GT(strokes[0].back().first, 1150) << "the first part runs to the east edge";
  EXPECT_LT(strokes[1].front().first, 50) << "the second from the west edge";

  // export: two parts meeting on the meridian, as GDAL's wrap-dateline
  // splits the line kept whole.
  const RunResult split = Run({"export", "AM.ZM1", "-o", "S.geojson"});
  ASSERT_EQ(split.exit_code, 0) << split.error;
  const std::vector<Line> parts = GeoJsonLines(ReadFile(dir_ / "S.geojson"));
  const std::vector<Line> expected = {{{178, -17}, {179.5, -17.5}, {180, -17.75}},
                                      {{-180, -17.75}, {-179.5, -18}, {-178, -18.5}}};
  EXPECT_EQ(parts, expected);
  const RunResult whole = Run({"export", "AM.ZM1", "--whole-lines", "-o", "K.geojson"});
  ASSERT_EQ(whole.exit_code, 0) << whole.error;
  EXPECT_EQ(GeoJsonLines(ReadFile(dir_ / "K.geojson")),
            (std::vector<Line>{{{178, -17}, {179.5, -17.5}, {-179.5, -18}, {-178, -18.5}}}));
  const RunResult wrapped =
      RunProgram(GdalProgram("ogr2ogr"), dir_.path(),
                 {"-f", "GeoJSON", "-wrapdateline", "G.geojson", "K.geojson"});
  ASSERT_EQ(wrapped.exit_code, 0) << wrapped.error;
  EXPECT_EQ(GeoJsonLines(ReadFile(dir_ / "G.geojson")), expected);
}

}  // namespace
