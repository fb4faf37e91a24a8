// zmtool shape as a whole run: clipping against ogr2ogr -clipsrc on the
// same coastlines, map files that are the converter's bytes and pass
// check --exact, kept raw points that keep their text, and the messages.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ZmtoolRun.h"

namespace {

namespace fs = std::filesystem;

const std::string kCoastline = ReadFile(std::string(EXAMPLES_DIR) + "/WORLD-c.ZM1");

// Point count and length in degrees on the plane (as GEOS measures a
// line in longitude/latitude), over a set of lines.
struct Tally {
  std::size_t lines = 0, points = 0;
  double length = 0;
  void AddLine(const std::vector<std::pair<double, double>>& line) {
    ++lines;
    points += line.size();
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
      length += std::hypot(line[i + 1].first - line[i].first, line[i + 1].second - line[i].second);
  }
};

std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// Raw map text as written by shape: an empty line between polylines.
Tally TallyRaw(const std::string& text) {
  Tally tally;
  std::vector<std::pair<double, double>> line;
  for (const std::string& row : TextLines(text)) {
    if (row.empty()) {
      tally.AddLine(line);
      line.clear();
      continue;
    }
    const std::size_t blank = row.find(' ');
    double lat = 0, lon = 0;
    std::from_chars(row.data(), row.data() + blank, lat);
    std::from_chars(row.data() + blank + 1, row.data() + row.size(), lon);
    line.emplace_back(lon, lat);
  }
  if (!line.empty()) tally.AddLine(line);
  return tally;
}

void TallyGeoJson(const std::string& text, Tally& tally) {
  const nlohmann::json doc = nlohmann::json::parse(text);
  for (const auto& feature : doc["features"]) {
    const auto& geometry = feature["geometry"];
    if (geometry.is_null()) continue;
    auto add = [&](const nlohmann::json& coordinates) {
      std::vector<std::pair<double, double>> line;
      for (const auto& p : coordinates) line.emplace_back(p[0].get<double>(), p[1].get<double>());
      tally.AddLine(line);
    };
    const std::string type = geometry["type"];
    if (type == "LineString") add(geometry["coordinates"]);
    if (type == "MultiLineString") {
      for (const auto& part : geometry["coordinates"]) add(part);
    }
  }
}

class ShapeRuns : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile(dir_ / "WORLD.ZM1", kCoastline); }

  // ogr2ogr -clipsrc on the coastlines as GeoJSON, boxes W S E N.
  Tally ClipWithOgr(const std::vector<std::vector<std::string>>& boxes) {
    if (!fs::exists(dir_ / "world.geojson")) {
      const RunResult exported =
          Zmtool(dir_.path(), {"export", "WORLD.ZM1", "-o", "world.geojson"});
      EXPECT_EQ(exported.exit_code, 0) << exported.error;
    }
    Tally tally;
    for (const auto& box : boxes) {
      fs::remove(dir_ / "clip.geojson");
      std::vector<std::string> args = {"-f", "GeoJSON", "clip.geojson", "world.geojson",
                                       "-clipsrc"};
      args.insert(args.end(), box.begin(), box.end());
      const RunResult clipped = RunProgram("ogr2ogr", dir_.path(), args);
      EXPECT_EQ(clipped.exit_code, 0) << clipped.output << clipped.error;
      TallyGeoJson(ReadFile(dir_ / "clip.geojson"), tally);
    }
    return tally;
  }

  TempDir dir_;
};

// The same boxes through shape and through ogr2ogr (GEOS): the same length
// of coastline inside and about the same points. GEOS keeps a ring's parts
// apart at its first point where shape joins them, and dissolves segments
// that double back over themselves (the crude set has a few, 0.0003
// degrees long, at the prime meridian), which shape keeps as they are.
TEST_F(ShapeRuns, ClipAgreesWithOgr2ogr) {
  struct BoxCase {
    std::string clip;
    std::vector<std::vector<std::string>> ogr_boxes;
    const char* why;
  };
  const BoxCase cases[] = {
      {"-10,35,30,60", {{"-10", "35", "30", "60"}}, "Europe"},
      {"100,-45,160,-10", {{"100", "-45", "160", "-10"}}, "Australia"},
      {"150,-50,210,0",
       {{"150", "-50", "180", "0"}, {"-180", "-50", "-150", "0"}},
       "across the 180th meridian: both sides of it"},
  };
  for (const BoxCase& c : cases) {
    const RunResult shaped =
        Zmtool(dir_.path(), {"shape", "WORLD.ZM1", "-o", "A.ZM1", "--clip", c.clip});
    ASSERT_EQ(shaped.exit_code, 0) << shaped.error;
    const Tally ours = TallyRaw(ReadFile(dir_ / "A.ZM1"));
    const Tally ogr = ClipWithOgr(c.ogr_boxes);
    ASSERT_GT(ogr.points, 100u) << c.why;
    EXPECT_NEAR(ours.length, ogr.length, 1e-5 * ogr.length) << c.why;
    EXPECT_NEAR(static_cast<double>(ours.points), static_cast<double>(ogr.points),
                0.01 * ogr.points)
        << c.why;
  }
}

// Map files made by shape are the converter's bytes for the text shape
// writes, and pass check --exact, from raw text and from each map form.
TEST_F(ShapeRuns, MapOutputsAreTheConvertersBytesAndPassCheckExact) {
  for (int form : {3, 2, 0}) ASSERT_EQ(Gridprep(dir_.path(), form, "WORLD.ZM1").exit_code, 0);
  const std::vector<std::string> options = {"--clip", "-30,-60,60,75", "--min-length",
                                            "300",    "--keep-points", "3000"};
  for (const std::string input : {"WORLD.ZM1", "WORLD.ZM3", "WORLD.ZM2", "WORLD.ZM0"}) {
    std::vector<std::string> args = {"shape", input, "-o", "T.ZM1"};
    args.insert(args.end(), options.begin(), options.end());
    const RunResult text = Zmtool(dir_.path(), args);
    ASSERT_EQ(text.exit_code, 0) << input << text.error;
    EXPECT_LE(TallyRaw(ReadFile(dir_ / "T.ZM1")).points, 3000u) << input;
    for (int form : {3, 2, 0}) {
      const std::string name = "S.ZM" + std::to_string(form);
      args[3] = name;
      const RunResult shaped = Zmtool(dir_.path(), args);
      ASSERT_EQ(shaped.exit_code, 0) << input << " " << name << shaped.error;
      ASSERT_EQ(Gridprep(dir_.path(), form, "T.ZM1").exit_code, 0);
      EXPECT_EQ(ReadFile(dir_ / name), ReadFile(dir_ / ("T.ZM" + std::to_string(form))))
          << input << " " << name;
      const RunResult check = Zmtool(dir_.path(), {"check", "--exact", name});
      EXPECT_EQ(check.exit_code, 0) << input << " " << name << check.output;
    }
    args[3] = "T.ZM1";
  }
}

// Without options a map file comes back byte for byte: each point is
// written as the text that converts back to its stored value.
TEST_F(ShapeRuns, AMapFileShapedIntoItsOwnFormIsUnchanged) {
  for (int form : {3, 2, 0}) {
    ASSERT_EQ(Gridprep(dir_.path(), form, "WORLD.ZM1").exit_code, 0);
    const std::string in = "WORLD.ZM" + std::to_string(form),
                      out = "COPY.ZM" + std::to_string(form);
    const RunResult shaped = Zmtool(dir_.path(), {"shape", in, "-o", out});
    ASSERT_EQ(shaped.exit_code, 0) << shaped.error;
    EXPECT_EQ(ReadFile(dir_ / out), ReadFile(dir_ / in)) << in;
  }
}

// Kept points are their input lines, byte for byte: comments, signs,
// exponents and trailing zeros stay, and only crossings are new text, the
// shortest that reads back to the crossing's double (9.2 is not: 46.2 as a
// double lies above 46.2, and so does the crossing of 9..9.5 at it).
TEST_F(ShapeRuns, KeptRawPointsKeepTheirText) {
  const std::string raw =
      "47.30 8.50 Zurich\r\n"
      "+47.25 08.600\r\n"
      "4.72e1 8.7 \r\n"
      "47.150 12.5\r\n"
      "47.10 8.9 end\r\n"
      "\r\n"
      "46.0 9.0\r\n"
      "46.5 9.5\r\n";
  WriteFile(dir_ / "K.ZM1", raw);
  const RunResult shaped =
      Zmtool(dir_.path(), {"shape", "K.ZM1", "-o", "O.ZM1", "--clip", "8,46.2,10,48"});
  ASSERT_EQ(shaped.exit_code, 0) << shaped.error;
  EXPECT_EQ(ReadFile(dir_ / "O.ZM1"),
            "47.30 8.50 Zurich\r\n"
            "+47.25 08.600\r\n"
            "4.72e1 8.7 \r\n"
            "47.18289473684211 10\r\n"
            "\r\n"
            "47.11527777777778 10\r\n"
            "47.10 8.9 end\r\n"
            "\r\n"
            "46.2 9.200000000000003\r\n"
            "46.5 9.5\r\n");
  EXPECT_NE(shaped.error.find("shape: 2 polylines, 7 points in; 3 polylines, 8 points out "
                              "(3 new at the box's edges)"),
            std::string::npos)
      << shaped.error;
}

// A ring that begins inside the box has its last part joined before its
// first, so its points come out of the input's order: each still has its
// own line.
TEST_F(ShapeRuns, JoinedRingKeepsItsPointsTexts) {
  WriteFile(dir_ / "R.ZM1",
            "0 0 start\r\n0 1 second\r\n0 10\r\n2 10\r\n2 0\r\n4 0\r\n4 -2\r\n"
            "0 -2 west\r\n0.0 0 end\r\n");
  const RunResult shaped =
      Zmtool(dir_.path(), {"shape", "R.ZM1", "-o", "O.ZM1", "--clip", "-5,-5,5,5"});
  ASSERT_EQ(shaped.exit_code, 0) << shaped.error;
  EXPECT_EQ(ReadFile(dir_ / "O.ZM1"),
            "2 5\r\n2 0\r\n4 0\r\n4 -2\r\n0 -2 west\r\n0.0 0 end\r\n0 1 second\r\n0 5\r\n");
}

// On a terminal (the wait before the progress line set to nothing) the
// steps show and each is cleared before the next line, messages and
// failures included; --quiet and a standard error that is a file show
// none.
TEST_F(ShapeRuns, ProgressLineOnlyOnATerminal) {
  WriteFile(dir_ / "BAD.ZM1", kCoastline + "1e999 0\r\n");
  std::vector<std::string> environment = test_support::EnvironmentWithout("ZEMLARO_PROGRESS");
  environment.push_back("ZEMLARO_PROGRESS_DELAY_MS=0");
  const auto on_terminal = [&](const std::vector<std::string>& args) {
    test_support::Command c;
    c.program = ZMTOOL_BIN;
    c.args = args;
    c.directory = dir_.path();
    c.environment = environment;
    c.time_limit = 60;
    test_support::TerminalRun run(c);
    EXPECT_NE(run.Finish(40), -1);
    return run.output();
  };
  const std::string shaped =
      on_terminal({"shape", "WORLD.ZM1", "-o", "O.ZM1", "--keep-points", "8000"});
  EXPECT_NE(shaped.find("\rshape: reading WORLD.ZM1: "), std::string::npos) << shaped;
  EXPECT_NE(shaped.find("\rshape: writing O.ZM1: "), std::string::npos) << shaped;
  EXPECT_NE(shaped.find("\r\x1b[Kzmtool: shape: 2187 polylines"), std::string::npos) << shaped;
  const std::string failed = on_terminal({"shape", "BAD.ZM1", "-o", "O.ZM1"});
  EXPECT_NE(failed.find("\rshape: reading BAD.ZM1: "), std::string::npos) << failed;
  EXPECT_NE(failed.find("\r\x1b[Kzmtool: BAD.ZM1: point 13558: a latitude"), std::string::npos)
      << failed;
  const std::string quiet = on_terminal({"shape", "WORLD.ZM1", "-o", "O.ZM1", "--quiet"});
  EXPECT_EQ(quiet.find("\rshape: "), std::string::npos) << quiet;
  EXPECT_NE(quiet.find("zmtool: shape: 2187 polylines"), std::string::npos) << quiet;
  // export streams its inputs and shows the same line while it writes.
  const std::string exported = on_terminal({"export", "WORLD.ZM1", "-o", "W.geojson"});
  EXPECT_NE(exported.find("\rexport: writing WORLD.ZM1: "), std::string::npos) << exported;
  EXPECT_NE(exported.find("\r\x1b[Kzmtool: export: 2187 polylines"), std::string::npos) << exported;
  const std::string exported_quietly =
      on_terminal({"export", "--quiet", "WORLD.ZM1", "-o", "Q.geojson"});
  EXPECT_EQ(exported_quietly.find("\rexport: "), std::string::npos) << exported_quietly;

  test_support::Command c;
  c.program = ZMTOOL_BIN;
  c.args = {"shape", "WORLD.ZM1", "-o", "F.ZM1", "--keep-points", "8000"};
  c.directory = dir_.path();
  c.environment = environment;
  const RunResult to_file = test_support::Run(c);
  EXPECT_EQ(to_file.exit_code, 0);
  EXPECT_EQ(to_file.error,
            "zmtool: shape: 2187 polylines, 13557 points in; 2187 polylines, 8000 points out\n");
}

TEST_F(ShapeRuns, FaultsHaveTheirMessagesAndExitCodes) {
  struct FaultCase {
    std::vector<std::string> args;
    int exit_code;
    const char* message;
  };
  const FaultCase cases[] = {
      {{"WORLD.ZM1"}, 2, "no output named"},
      {{"WORLD.ZM1", "-o", "O.ZM1", "--simplify", "1", "--keep-points", "9"},
       2,
       "exclude each other"},
      {{"WORLD.ZM1", "-o", "O.ZM1", "--clip", "1,2,3"},
       2,
       "--clip '1,2,3': wants four numbers, W,S,E,N with commas or W/E/S/N with slashes"},
      {{"WORLD.ZM1", "-o", "O.ZM1", "--clip", "0,5,10,5"},
       2,
       "--clip '0,5,10,5': read as W,S,E,N: south 5 must lie below north 5"},
      {{"WORLD.ZM1", "-o", "O.ZM1", "--clip", "150,-150,-50,0"},
       2,
       "read as W,S,E,N: south -150 lies outside -90..90; W/E/S/N takes slashes"},
      {{"WORLD.ZM1", "-o", "O.ZM1", "--method", "dp"}, 2, "--method goes with"},
      {{"WORLD.ZM1", "-o", "O.ZM1", "--simplify", "-1"}, 2, "--simplify wants a number"},
      {{"WORLD.ZM1", "-o", "WORLD.ZM1"}, 2, "is the same file as the input"},
      {{"WORLD.ZM1", "-o", "O.ZM1", "--clip", "-150,-10,-149,-9"}, 1, "no points are left"},
      {{"NONE.ZM1", "-o", "O.ZM1"}, 1, "NONE.ZM1"},
  };
  for (const FaultCase& c : cases) {
    std::vector<std::string> args = {"shape"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = Zmtool(dir_.path(), args);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.message;
    EXPECT_NE(run.error.find(c.message), std::string::npos) << run.error;
    EXPECT_FALSE(fs::exists(dir_ / "O.ZM1")) << c.message;
  }
}

// ZM0 fields hold longitudes up to 320 degrees: a box across 180 whose
// points were stored beyond it fails with the point named, nothing written.
TEST_F(ShapeRuns, APointTheOutputFormCannotStoreIsNamed) {
  WriteFile(dir_ / "F.ZM1", "10 330\r\n11 331\r\n");
  const RunResult run = Zmtool(dir_.path(), {"shape", "F.ZM1", "-o", "F.ZM0"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.error.find("point 1 (\"10 330\") cannot be stored in a ZM0 file"),
            std::string::npos)
      << run.error;
  EXPECT_FALSE(fs::exists(dir_ / "F.ZM0"));
}

// A budget below the lines' ends: the shortest lines go until the ends of
// the rest fit, and the summary says how many.
TEST_F(ShapeRuns, KeepPointsBelowTheEndsDropsTheShortestLines) {
  const RunResult run =
      Zmtool(dir_.path(), {"shape", "WORLD.ZM1", "--keep-points", "2000", "-o", "K.ZM1"});
  ASSERT_EQ(run.exit_code, 0) << run.error;
  EXPECT_NE(run.error.find("--keep-points 2000: the lines' ends alone are 7638; dropped 1544 "
                           "lines, the shortest"),
            std::string::npos)
      << run.error;
  EXPECT_NE(run.error.find("643 polylines, 2000 points out"), std::string::npos) << run.error;
  const Tally kept = TallyRaw(ReadFile(dir_ / "K.ZM1"));
  EXPECT_EQ(kept.points, 2000u);
}

// Longitudes beyond the double's range in their differences: the ranks
// are scaled, not overflowed into infinities and NaNs, so the corner stays
// and nothing aborts.
TEST_F(ShapeRuns, HugeCoordinatesSimplifyWithoutOverflow) {
  WriteFile(dir_ / "H.ZM1", "0 -1.5e308\r\n1e300 0\r\n0 1.5e308\r\n");
  for (const char* method : {"vw", "dp"}) {
    const RunResult run =
        Zmtool(dir_.path(), {"shape", "H.ZM1", "--simplify", "0", "--method", method, "-o", "-"});
    ASSERT_EQ(run.exit_code, 0) << run.error;
    EXPECT_EQ(run.output, "0 -1.5e308\r\n1e300 0\r\n0 1.5e308\r\n") << method;
  }
}

}  // namespace
