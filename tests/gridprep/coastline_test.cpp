// The real coastlines of the world in all three forms: properties every
// correct conversion has, checked against the raw text and against plain
// double-precision geometry rather than against the converter's own steps.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "RunTool.h"

namespace {

struct RawCoastPoint {
  double latitude;
  double longitude;
  bool starts_polyline;
};

// The sample files hold one "lat lon" per line and an empty line between
// polylines and at the end.
std::vector<RawCoastPoint> ReadCoastline(const std::string& text) {
  std::vector<RawCoastPoint> points;
  bool after_break = true;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 2;
    if (line.empty()) {
      after_break = true;
      continue;
    }
    char* rest = nullptr;
    const double latitude = std::strtod(line.c_str(), &rest);
    const double longitude = std::strtod(rest, nullptr);
    points.push_back({latitude, longitude, after_break});
    after_break = false;
  }
  return points;
}

// One converted point, whatever the form, in doubles.
struct StoredPoint {
  bool pen = false;
  double longitude = 0, latitude = 0, mercator = 0, x = 0, y = 0, z = 0;
};

struct Converted {
  std::vector<double> header;  // min lon, min lat, max lon, max lat, 0, 0
  int header_flag = 0;
  std::vector<StoredPoint> points;
};

Converted ReadLargeForm(const std::string& bytes, std::size_t width) {
  const std::size_t record_size = 1 + 6 * width;
  auto value = [&](std::size_t offset) -> double {
    return width == 4 ? SingleAt(bytes, offset) : static_cast<double>(Real6At(bytes, offset));
  };
  Converted out;
  out.header_flag = static_cast<unsigned char>(bytes.at(0));
  for (int i = 0; i < 6; ++i) out.header.push_back(value(1 + i * width));
  for (std::size_t r = record_size; r + record_size <= bytes.size(); r += record_size) {
    StoredPoint p;
    p.pen = bytes[r] == 1;
    p.longitude = value(r + 1);
    p.latitude = value(r + 1 + width);
    p.mercator = value(r + 1 + 2 * width);
    p.x = value(r + 1 + 3 * width);
    p.y = value(r + 1 + 4 * width);
    p.z = value(r + 1 + 5 * width);
    out.points.push_back(p);
  }
  return out;
}

class Coastline : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    std::filesystem::copy_file(EXAMPLES_DIR "/WORLD-c.ZM1", *dir_ / "WORLD-c.ZM1");
    raw_ = ReadCoastline(ReadFile(*dir_ / "WORLD-c.ZM1"));
    for (const char* form : {"/3", "/2", "/0"}) {
      runs_.push_back(RunGridprep(dir_->path(), {form, "world-c.zm1"}));
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static std::string Output(const char* extension) { return ReadFile(*dir_ / extension); }

  // Every large-form check at the given tolerance for the stored values.
  static void CheckLargeForm(const Converted& file, int header_flag, double tolerance);

  static TempDir* dir_;
  static std::vector<RawCoastPoint> raw_;
  static std::vector<RunResult> runs_;
};

TempDir* Coastline::dir_ = nullptr;
std::vector<RawCoastPoint> Coastline::raw_;
std::vector<RunResult> Coastline::runs_;

TEST_F(Coastline, EveryRunEndsWithThePointCount) {
  ASSERT_EQ(raw_.size(), 13557u);
  const char* digits[] = {"3", "2", "0"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(runs_[i].exit_code, 0);
    std::string expected =
        kBanner + "        Converting WORLD-C.ZM1 to .ZM" + digits[i] + " format\r";
    for (std::size_t n = 256; n <= raw_.size(); n += 256) expected += std::to_string(n) + "\r";
    EXPECT_EQ(runs_[i].output, expected + std::to_string(raw_.size()) + "\r\r\n");
  }
}

void Coastline::CheckLargeForm(const Converted& file, int header_flag, double tolerance) {
  ASSERT_EQ(file.points.size(), raw_.size());
  EXPECT_EQ(file.header_flag, header_flag);
  double min_lon = 1e9, min_lat = 1e9, max_lon = -1e9, max_lat = -1e9;
  std::vector<std::pair<double, double>> by_latitude;
  for (std::size_t i = 0; i < raw_.size(); ++i) {
    const StoredPoint& p = file.points[i];
    const RawCoastPoint& r = raw_[i];
    ASSERT_EQ(p.pen, r.starts_polyline) << "point " << i + 1;
    ASSERT_NEAR(p.latitude, r.latitude, std::abs(r.latitude) * tolerance) << i + 1;
    ASSERT_NEAR(p.longitude, r.longitude, std::abs(r.longitude) * tolerance) << i + 1;
    min_lon = std::min(min_lon, p.longitude);
    max_lon = std::max(max_lon, p.longitude);
    min_lat = std::min(min_lat, p.latitude);
    max_lat = std::max(max_lat, p.latitude);

    const double lat = p.latitude * M_PI / 180;
    const double lon = p.longitude * M_PI / 180;
    ASSERT_NEAR(p.x * p.x + p.y * p.y + p.z * p.z, 1.0, 4 * tolerance) << i + 1;
    ASSERT_NEAR(p.z, std::sin(lat), 2 * tolerance) << i + 1;
    ASSERT_NEAR(p.x, std::cos(lat) * std::cos(lon), 2 * tolerance) << i + 1;
    ASSERT_NEAR(p.y, std::cos(lat) * std::sin(lon), 2 * tolerance) << i + 1;
    // The Mercator ordinate is asinh(tan(lat)); near the poles the rounding
    // of t dominates.
    ASSERT_NEAR(p.mercator, std::asinh(std::tan(lat)), 1e3 * tolerance / std::cos(lat)) << i + 1;
    by_latitude.emplace_back(p.latitude, p.mercator);
  }
  EXPECT_EQ(file.header, (std::vector<double>{min_lon, min_lat, max_lon, max_lat, 0, 0}));
  std::sort(by_latitude.begin(), by_latitude.end());
  for (std::size_t i = 1; i < by_latitude.size(); ++i) {
    ASSERT_LE(by_latitude[i - 1].second, by_latitude[i].second)
        << "the ordinate falls between latitudes " << by_latitude[i - 1].first << " and "
        << by_latitude[i].first;
  }
}

TEST_F(Coastline, Zm3) {
  const std::string bytes = Output("WORLD-C.ZM3");
  EXPECT_EQ(bytes.size(), 25 * (raw_.size() + 1));
  CheckLargeForm(ReadLargeForm(bytes, 4), 254, 1.2e-7);
}

TEST_F(Coastline, Zm2) {
  const std::string bytes = Output("WORLD-C.ZM2");
  EXPECT_EQ(bytes.size(), 37 * (raw_.size() + 1));
  CheckLargeForm(ReadLargeForm(bytes, 6), 255, 2e-12);
}

// ZM0 holds the six-byte values in hundredths, rounded half to even; the
// ZM2 file of the same run supplies the six-byte values.
TEST_F(Coastline, Zm0AgreesWithZm2) {
  const std::string zm0 = Output("WORLD-C.ZM0");
  const Converted zm2 = ReadLargeForm(Output("WORLD-C.ZM2"), 6);
  ASSERT_EQ(zm0.size(), 4 * (raw_.size() + 2));
  auto field = [&](std::size_t offset) { return static_cast<std::int16_t>(U16At(zm0, offset)); };
  auto hundredths = [](double degrees) {
    return static_cast<int>(std::nearbyint(static_cast<long double>(degrees) * 100));
  };
  for (std::size_t i = 0; i < raw_.size(); ++i) {
    const StoredPoint& p = zm2.points[i];
    ASSERT_EQ(field(8 + 4 * i), hundredths(p.longitude)) << i + 1;
    ASSERT_EQ(field(10 + 4 * i), hundredths(p.latitude) + (p.pen ? 20000 : 0)) << i + 1;
  }
  EXPECT_EQ(field(0), hundredths(zm2.header[0]));
  EXPECT_EQ(field(2), hundredths(zm2.header[1]));
  EXPECT_EQ(field(4), hundredths(zm2.header[2]));
  EXPECT_EQ(field(6), hundredths(zm2.header[3]));
}

// The fast route is proven exact only where it is; everything else takes
// the exact route and gives the same bytes, only slower. A change that
// sends the coastline's points down the exact route passes every byte
// check, so the converter's own count is held here: at most 5% exact, on
// the single loop and across a pool of workers, the console unchanged.
TEST_F(Coastline, MostPointsTakeTheFastRoute) {
  std::vector<std::string> environment = test_support::EnvironmentWithout("GRIDPREP_");
  environment.push_back("GRIDPREP_ROUTES=1");
  const struct {
    const char* form;
    std::size_t run;
  } forms[] = {{"/3", 0}, {"/2", 1}};
  for (const char* threads : {"1", "4"}) {
    for (const auto& [form, run] : forms) {
      SCOPED_TRACE(std::string(form) + " on " + threads + " thread(s)");
      std::vector<std::string> env = environment;
      env.push_back(std::string("GRIDPREP_THREADS=") + threads);
      const RunResult result = test_support::Run({.program = GRIDPREP_BIN,
                                                  .args = {form, "world-c.zm1"},
                                                  .directory = dir_->path(),
                                                  .environment = env});
      EXPECT_EQ(result.exit_code, 0);
      EXPECT_EQ(result.output, runs_[run].output);
      unsigned long long fast = 0, exact = 0;
      ASSERT_EQ(std::sscanf(result.error.c_str(), "gridprep routes: %llu fast, %llu exact", &fast,
                            &exact),
                2)
          << result.error;
      EXPECT_EQ(fast + exact, raw_.size());
      EXPECT_LE(exact * 20, raw_.size()) << exact << " points took the exact route";
    }
  }
}

}  // namespace
