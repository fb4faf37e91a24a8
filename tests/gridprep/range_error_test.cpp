// Points that cannot be stored stop the run with exit code 5: the ZM0
// field limits, and in every form a value with no storage form or a point
// with no Mercator ordinate (which used to be written as garbage: the
// logarithm of a negative tangent, or a float overflow). The output file
// keeps its placeholder header and the records before the point.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "RunTool.h"

namespace {

struct RangeCase {
  std::string form;
  std::string raw;
  std::string message;  // after the heading line's carriage return
  std::size_t records_before;
  const char* why;
};

std::string Message(const std::string& line, const std::string& values) {
  return "Range error in line " + line + ":\r\nlatitude/longitude " + values + "\r\n";
}

const RangeCase kRangeCases[] = {
    {"/0", "150 8\r\n", Message("1", "      150.00000        8.00000"), 0,
     "a latitude above 120 degrees"},
    {"/0", "1 1\r\n120.001 0\r\n", Message("2", "      120.00100        0.00000"), 1,
     "just above the latitude limit"},
    {"/0", "120.004 0\r\n", Message("1", "      120.00400        0.00000"), 0,
     "the unrounded product counts, although it would round to 12000"},
    {"/0", "0 320.01\r\n", Message("1", "        0.00000      320.01000"), 0,
     "a longitude above 320 degrees"},
    {"/0", "-327.69 0\r\n", Message("1", "     -327.69000        0.00000"), 0,
     "below -32768 a latitude field would wrap round"},
    {"/0", "0 -400\r\n", Message("1", "        0.00000     -400.00000"), 0,
     "and so would a longitude field"},
    {"/0", "1 1\r\n\r\n2 2\r\n\r\n3 3\r\n1e39 0\r\n",
     Message("4", " 1.00000000000000000E+0039        0.00000"), 3,
     "no six-byte form; the number counts points, not lines"},
    {"/3", "1 1\r\n90 0\r\n", Message("2", "       90.00000        0.00000"), 1,
     "in singles t lies beyond pi/2 at the north pole"},
    {"/3", "-90 0\r\n", Message("1", "      -90.00000        0.00000"), 0,
     "and below 0 at the south pole"},
    {"/3", "100 0\r\n", Message("1", "      100.00000        0.00000"), 0, "beyond a pole"},
    {"/3", "0 4e38\r\n", Message("1", "        0.00000 4.00000000000000000E+0038"), 0,
     "a longitude with no single form"},
    {"/2", "1 1\r\n-90 0\r\n", Message("2", "      -90.00000        0.00000"), 1,
     "six-byte t is negative at the south pole"},
    {"/2", "2e38 0\r\n", Message("1", " 2.00000000000000000E+0038        0.00000"), 0,
     "no six-byte form"},
};

std::size_t RecordSize(const std::string& form) {
  return form == "/3" ? 25 : form == "/2" ? 37 : 4;
}

std::string Placeholder(const std::string& form) {
  if (form == "/3") return Hex("FE") + std::string(24, '\0');
  if (form == "/2") return Hex("FF") + std::string(36, '\0');
  return std::string(8, '\0');
}

TEST(RangeError, StopsAndKeepsTheRecordsBefore) {
  TempDir dir;
  for (const RangeCase& c : kRangeCases) {
    WriteFile(dir / "BAD.ZM1", c.raw);
    const RunResult run = RunGridprep(dir.path(), {c.form, "bad.zm1"});
    EXPECT_EQ(run.exit_code, 5) << c.why;
    EXPECT_EQ(run.output, kBanner + "        Converting BAD.ZM1 to .ZM" + c.form.substr(1) +
                              " format\r" + c.message)
        << c.why;
    const std::string file = ReadFile(dir / ("BAD.ZM" + c.form.substr(1)));
    const std::size_t header_size = c.form == "/0" ? 8 : RecordSize(c.form);
    EXPECT_EQ(file.size(), header_size + c.records_before * RecordSize(c.form)) << c.why;
    EXPECT_EQ(file.substr(0, header_size), Placeholder(c.form)) << c.why;
  }
}

// Extreme but storable points pass: the north pole has a Mercator ordinate
// in six bytes (t rounds below pi/2), and singles come within 8e-6 degrees.
TEST(RangeError, StorableExtremesPass) {
  const std::pair<std::string, std::string> kCases[] = {
      {"/3", "89.99999 180\r\n-89.99999 -180\r\n0 -3e38\r\n0 3e38\r\n"},
      {"/2", "90 180\r\n-89.999999999 -180\r\n0 -1e38\r\n0 1e38\r\n"},
      {"/0", "120 320\r\n-327.68 -327.68\r\n"},
  };
  TempDir dir;
  for (const auto& [form, raw] : kCases) {
    WriteFile(dir / "EDGE.ZM1", raw);
    const RunResult run = RunGridprep(dir.path(), {form, "edge.zm1"});
    EXPECT_EQ(run.exit_code, 0) << form << run.output;
  }
}

// A range error ends the whole list run: later raw files are not converted.
TEST(RangeError, EndsAListRun) {
  TempDir dir;
  WriteFile(dir / "A.ZM1", "1 1\r\n2 2\r\n3 3\r\n4 4\r\n200 5\r\n6 6\r\n");
  WriteFile(dir / "B.ZM1", "1 1\r\n");
  WriteFile(dir / "RUN.LST", "a\r\nb\r\n");
  const RunResult run = RunGridprep(dir.path(), {"/0", "run.lst"});
  EXPECT_EQ(run.exit_code, 5);
  EXPECT_EQ(run.output, kBanner +
                            "Converting files in RUN.LST to .ZM0 format\r\n"
                            "        Processing A\r" +
                            Message("5", "      200.00000        5.00000"));
  EXPECT_EQ(ReadFile(dir / "A.ZM0").size(), 4u * (2 + 4));
  EXPECT_FALSE(std::filesystem::exists(dir / "B.ZM0"));
}

// The point number of the message is the 32-bit point counter.
TEST(RangeError, LineNumberBeyond65535) {
  TempDir dir;
  std::string raw;
  for (int i = 0; i < 70000; ++i) raw += "1 2\r\n";
  WriteFile(dir / "MANY.ZM1", raw + "130 0\r\n");
  const RunResult run = RunGridprep(dir.path(), {"/0", "many.zm1"});
  EXPECT_EQ(run.exit_code, 5);
  const std::string tail = "69888\r" + Message("70001", "      130.00000        0.00000");
  ASSERT_GE(run.output.size(), tail.size());
  EXPECT_EQ(run.output.substr(run.output.size() - tail.size()), tail);
}

}  // namespace
