// The reading loop, seen through the compact ZM0 output: which lines become
// points, which start a polyline, what the two tokens give, and what goes to
// the console.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "RunTool.h"

namespace {

// The points of a ZM0 file as text: "+lat/lon" for a point that starts a
// polyline, "lat/lon" for one that continues it, in degrees. Test latitudes
// stay within +-100, so a latitude field above 15000 carries the mark.
std::string DescribeZm0Points(const std::string& bytes) {
  std::string text;
  for (std::size_t offset = 8; offset + 4 <= bytes.size(); offset += 4) {
    const auto lon = static_cast<std::int16_t>(U16At(bytes, offset));
    auto lat = static_cast<std::int16_t>(U16At(bytes, offset + 2));
    const bool starts = lat > 15000;
    if (starts) lat = static_cast<std::int16_t>(lat - 20000);
    char point[64];
    std::snprintf(point, sizeof point, "%s%s%g/%g", text.empty() ? "" : " ", starts ? "+" : "",
                  lat / 100.0, lon / 100.0);
    text += point;
  }
  return text;
}

struct RawCase {
  std::string raw;
  std::string points;
  const char* why;
};

const std::string k80 = "1 " + std::string(78, '2');

const RawCase kRawCases[] = {
    // The last line of a file used to be dropped whenever a point line stood
    // before it; every point line now counts, with or without a line end.
    {"1 2\r\n3 4\r\n5 6", "+1/2 3/4 5/6", "last line without a line end"},
    {"1 2\r\n3 4\r\n5 6\r\n", "+1/2 3/4 5/6", "last line with a line end"},
    {"1 2\r\n3 4\r\n5 6\r\n\r\n", "+1/2 3/4 5/6", "a trailing break line gives no point"},
    {"1 2\r\n\r\n3 4", "+1/2 +3/4", "a last line after a break line"},
    {"1 2", "+1/2", "a file of one line"},
    {"", "+0/0", "an empty file still gives one point"},
    {"1 2\r\n\r\n\r\n3 4\r\n", "+1/2 +0/0 3/4", "the line after a break line is always a point"},
    {"1 2\r\n\r\n 7 8 9\r\n3 4\r\n", "+1/2 +0/7 3/4", "so is a blank-led one: the blank cuts"},
    {"\r\n1 2\r\n3 4\r\n", "+0/0 1/2 3/4", "a break line first is the first point"},
    {"1 2\r\n 5 6\r\n3 4\r\n", "+1/2 +3/4", "a line led by a blank is a break line"},
    {"1 2\r\n\t5 6\r\n", "+1/2 0/6", "a tab leads a point line, and spoils the latitude"},
    {"5  6\r\n", "+5/0", "two blanks: the longitude token is empty"},
    {"5\t6\r\n", "+0/0", "a tab does not separate the tokens"},
    {"5x 6\r\n", "+0/6", "a trailing letter spoils the token alone"},
    {"47.5 8.25 Zurich old town\r\n", "+47.5/8.25", "text after the longitude is ignored"},
    {"1.5E1 -.5\r\n", "+15/-0.5", "exponents and a lone leading point"},
    {k80 + "\r\n", "+1/0", "80 characters: the appended blank is lost"},
    {k80 + "99 9\r\n3 4", "+1/0 3/4", "a longer line is cut to 80 characters"},
    {"1 2\n3 4\n", "+1/2 3/4", "line feeds alone end lines too"},
    {"1 2\r3 4\r", "+1/2 3/4", "so do carriage returns alone"},
    {"1 2\r\n3 4\r\n\x1a"
     "5 6\r\n",
     "+1/2 3/4", "nothing behind a Ctrl-Z is read"},
};

TEST(RawPoints, LinesBecomePoints) {
  TempDir dir;
  for (const RawCase& c : kRawCases) {
    WriteFile(dir / "RAW.ZM1", c.raw);
    const RunResult run = RunGridprep(dir.path(), {"/0", "RAW.ZM1"});
    EXPECT_EQ(run.exit_code, 0) << c.why;
    const std::string points = DescribeZm0Points(ReadFile(dir / "RAW.ZM0"));
    EXPECT_EQ(points, c.points) << c.why;
    // The final count stands over the start of the heading line.
    const std::size_t count =
        c.points.empty() ? 0 : 1 + std::count(c.points.begin(), c.points.end(), ' ');
    EXPECT_EQ(run.output, kBanner + "        Converting RAW.ZM1 to .ZM0 format\r" +
                              std::to_string(count) + "\r\r\n")
        << c.why;
  }
}

// The reading takes a line straight from the input buffer (63,500 bytes)
// when the line and its line end lie whole in it, and reads on otherwise;
// each line end, and a Ctrl-Z, falls on every side of the buffer's end.
TEST(RawPoints, LineEndsAtTheBufferEnd) {
  TempDir dir;
  struct Tail {
    const char* raw;
    const char* points;
  };
  const Tail kTails[] = {{"3 4\r\n5 6\r\n7 8\r\n\r\n", " 3/4 5/6 7/8"},
                         {"3 4\r5 6\r7 8\r\r", " 3/4 5/6 7/8"},
                         {"3 4\n5 6\n7 8\n\n", " 3/4 5/6 7/8"},
                         {"3 4\r\x1a"
                          "5 6\r\n",
                          " 3/4"}};
  constexpr int kLines = 12698;  // "1 2\r\n" each: the tail starts just short of 63,500
  std::string prefix;
  std::string points = "+1/2";
  for (int i = 0; i < kLines; ++i) prefix += "1 2\r\n";
  for (int i = 0; i < kLines; ++i) points += " 1/2";
  for (const Tail& tail : kTails) {
    for (int shift = 0; shift < 12; ++shift) {
      WriteFile(dir / "EDGE.ZM1", prefix + "1 2 " + std::string(shift, 'x') + "\r\n" + tail.raw);
      const RunResult run = RunGridprep(dir.path(), {"/0", "EDGE.ZM1"});
      EXPECT_EQ(run.exit_code, 0) << shift;
      EXPECT_TRUE(DescribeZm0Points(ReadFile(dir / "EDGE.ZM0")) == points + tail.points)
          << "shift " << shift << ", tail " << Hex(tail.raw);
    }
  }
}

// The counter was 16 bits wide: past 65535 points the final count and the
// progress wrapped to 0. It now counts on; progress still shows every 256.
TEST(RawPoints, CounterGoesPast65535) {
  TempDir dir;
  constexpr int kPoints = 70000;
  std::string raw;
  for (int i = 0; i < kPoints; ++i) raw += "1 2\r\n";
  WriteFile(dir / "MANY.ZM1", raw);
  const RunResult run = RunGridprep(dir.path(), {"/0", "many.zm1"});
  EXPECT_EQ(run.exit_code, 0);
  std::string expected = kBanner + "        Converting MANY.ZM1 to .ZM0 format\r";
  for (int n = 256; n <= kPoints; n += 256) expected += std::to_string(n) + "\r";
  expected += std::to_string(kPoints) + "\r\r\n";
  EXPECT_EQ(run.output, expected);
  EXPECT_EQ(ReadFile(dir / "MANY.ZM0").size(), 4u * (kPoints + 2));
}

}  // namespace

// A raw file that opens but cannot be read (the process's own memory, whose
// first page is never mapped) ends the run through the I/O error stop; the
// output file keeps its placeholder.
TEST(RawPoints, ReadFailureStopsTheRun) {
  TempDir dir;
  std::filesystem::create_symlink("/proc/self/mem", dir / "DIR.ZM1");
  const RunResult run = RunGridprep(dir.path(), {"/0", "dir.zm1"});
  const std::string heading = kBanner + "        Converting DIR.ZM1 to .ZM0 format\r";
  ASSERT_EQ(run.output.substr(0, heading.size()), heading);
  const std::string error_line = run.output.substr(heading.size());
  EXPECT_EQ(error_line.substr(0, 14), "Runtime error ");
  EXPECT_EQ(error_line.substr(error_line.size() - 3), ".\r\n");
  EXPECT_EQ(run.exit_code, std::stoi(error_line.substr(14, 3)));
  EXPECT_EQ(run.exit_code, 162) << "EIO";
  EXPECT_EQ(ReadFile(dir / "DIR.ZM0"), std::string(8, '\0'));
}
