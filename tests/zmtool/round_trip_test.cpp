// Files gridprep writes are sound to check --exact, and dump turns them
// back into text that gridprep converts into the same bytes; one-bit
// changes planted in each kind of field are found.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ZmtoolRun.h"

namespace {

const std::string kCoastline = ReadFile(std::string(EXAMPLES_DIR) + "/WORLD-c.ZM1");

// base + ".ZM" + form, built by appending (GCC 12 warns wrongly about
// operator+ on a literal here).
std::string FormName(std::string base, int form) {
  base += ".ZM";
  base += std::to_string(form);
  return base;
}

// Converts `raw` in `form`, checks the result exactly, dumps it and converts
// the dump; returns the first file's bytes and compares.
void ExpectRoundTrip(const std::string& raw, int form, const char* why) {
  TempDir dir;
  WriteFile(dir / "A.ZM1", raw);
  ASSERT_EQ(Gridprep(dir.path(), form, "A.ZM1").exit_code, 0) << why;
  const std::string written = ReadFile(dir / (FormName("A", form)));
  const RunResult check = Zmtool(dir.path(), {"check", "--exact", FormName("A", form)});
  EXPECT_EQ(check.exit_code, 0) << why << "\n" << check.output << check.error;
  const RunResult loose = Zmtool(dir.path(), {"check", FormName("A", form)});
  EXPECT_EQ(loose.exit_code, 0) << why << "\n" << loose.output << loose.error;

  std::filesystem::create_directory(dir.path() / "again");
  const RunResult dump = Zmtool(dir.path(), {"dump", FormName("A", form), "-o", "again/A.ZM1"});
  ASSERT_EQ(dump.exit_code, 0) << why << dump.error;
  EXPECT_EQ(dump.error, "") << why;
  ASSERT_EQ(Gridprep(dir.path() / "again", form, "A.ZM1").exit_code, 0) << why;
  EXPECT_TRUE(ReadFile(dir / (FormName("again/A", form))) == written)
      << why << ": form " << form << " differs after the round trip";
}

TEST(RoundTrip, BundledCoastlinesInAllForms) {
  for (int form : {3, 2, 0}) ExpectRoundTrip(kCoastline, form, "crude world coastline");
}

// Values at the edges of what each form holds.
TEST(RoundTrip, EdgeValues) {
  struct Case {
    int form;
    const char* raw;
    const char* why;
  };
  const Case cases[] = {
      {3, "0 0\r\n-0 -0\r\n89.99999 179.99\r\n-89.9999 -180\r\n",
       "zero, negative zero, near the poles"},
      {3, "1e-40 3e38\r\n10 200\r\n-10 -190.5\r\n0 360\r\n5 720\r\n",
       "subnormal, huge, beyond 180"},
      {3, "47.3769 8.5417\r\n\r\n\r\n12 13\r\n", "two break lines: a point at 0,0 between"},
      {2, "90 0\r\n-89.999999999 0\r\n0 0\r\n-0 5\r\n", "the north pole has an ordinate here"},
      {2, "1e-38 1e30\r\n0.1 -0.1\r\n\r\n10 200\r\n-10 -190.5\r\n5 720\r\n",
       "tiny, huge, beyond 180"},
      // Radians with few fraction bits left: the formula check once took a
      // finer pi/180 than the converter's and only first-order allowances.
      {2, "0 902061987480\r\n10 -902061987480\r\n-0 1e13\r\n89.99999 1e11\r\n",
       "longitudes of 10^11 to 10^13 degrees"},
      {3, "0 902061987480\r\n10 -902061987480\r\n-0 1e13\r\n89.99999 1e11\r\n",
       "longitudes of 10^11 to 10^13 degrees"},
      // The header's latitude range 0..120 leaves 115 as the only reading
      // of field 11500; in the next file -327.68..90 leaves -85.
      {0, "10 10\r\n115 10\r\n120 320\r\n\r\n0 -327.68\r\n-0 -0\r\n45.125 200\r\n",
       "field limits, a point at 115, a tie to even"},
      {0, "-85 10\r\n-90 -180\r\n\r\n-85 180\r\n-327.68 5\r\n\r\n90 0\r\n",
       "polyline starts at -85, the lowest latitude, the poles"},
      {0, "", "an empty raw file gives one point at 0,0"},
  };
  for (const Case& c : cases) ExpectRoundTrip(c.raw, c.form, c.why);
}

class Planted : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    WriteFile(*dir_ / "W.ZM1", kCoastline);
    for (int form : {3, 2, 0}) ASSERT_EQ(Gridprep(dir_->path(), form, "W.ZM1").exit_code, 0);
  }
  static void TearDownTestSuite() { delete dir_; }
  // Flips one bit of the file and runs check on the copy.
  static RunResult CheckWithFlip(int form, std::size_t offset, int bit, bool exact) {
    std::string bytes = ReadFile(*dir_ / (FormName("W", form)));
    bytes.at(offset) = static_cast<char>(bytes.at(offset) ^ (1 << bit));
    WriteFile(*dir_ / (FormName("F", form)), bytes);
    std::vector<std::string> args = {"check"};
    if (exact) args.push_back("--exact");
    args.push_back(FormName("F", form));
    return Zmtool(dir_->path(), args);
  }
  static std::string Bytes(int form) { return ReadFile(*dir_ / (FormName("W", form))); }
  static TempDir* dir_;
};

TempDir* Planted::dir_ = nullptr;

TEST_F(Planted, OneBitInEachFieldIsFound) {
  struct Case {
    int form;
    std::size_t offset;
    int bit;
    const char* finding;
  };
  constexpr std::size_t z3 = 25 * 7, z2 = 37 * 7;  // record 7 of each large form
  const Case cases[] = {
      {3, z3 + 0, 1, "record 7: pen flag: found 2"},
      {3, z3 + 1, 0, "record 7: "},  // longitude: its vector moves
      {3, z3 + 5, 0, "record 7: "},  // latitude
      {3, z3 + 9, 0, "record 7: mercator: "},
      {3, z3 + 13, 0, "record 7: x: "},
      {3, z3 + 17, 0, "record 7: y: "},
      {3, z3 + 21, 0, "record 7: z: "},
      {3, 1, 0, "record 0: min longitude: "},
      {3, 16, 7, "record 0: max latitude: "},
      {3, 20, 0, "record 0: slot 5: "},
      {3, 25, 0, "record 1: pen flag: found 0, expected 1"},
      {2, z2 + 0, 1, "record 7: pen flag: found 2"},
      {2, z2 + 2, 0, "record 7: "},
      {2, z2 + 8, 0, "record 7: "},
      {2, z2 + 14, 0, "record 7: mercator: "},
      {2, z2 + 20, 0, "record 7: x: "},
      {2, z2 + 26, 0, "record 7: y: "},
      {2, z2 + 32, 0, "record 7: z: "},
      {2, 2, 0, "record 0: min longitude: "},
      {2, 19 + 5, 6, "record 0: max latitude: "},
      {2, 36, 0, "record 0: slot 6: "},
      {0, 0, 0, "record 0: min longitude: found -17999, expected -18000"},
      {0, 6, 3, "record 1: max latitude: "},
      {0, 11, 7, "record 2: polyline mark: "},
  };
  for (const Case& c : cases) {
    const RunResult run = CheckWithFlip(c.form, c.offset, c.bit, true);
    EXPECT_EQ(run.exit_code, 1) << c.finding;
    EXPECT_NE(run.output.find(c.finding), std::string::npos)
        << "form " << c.form << ", byte " << c.offset << ": " << run.output;
  }
}

// The count in "(N units in the last place)".
long long Units(const std::string& out) {
  const std::size_t at = out.find(" units in the last place)");
  if (at == std::string::npos) return -1;
  const std::size_t open = out.rfind('(', at);
  return std::stoll(out.substr(open + 1, at - open - 1));
}

// Without --exact a change of one unit in the last place of a derived value
// passes, but a wrong value is found and told in units, counted from the
// formula's value (the written one may itself be a unit or two off it).
TEST_F(Planted, FormulaCheckAllowsTheLastPlaceOnly) {
  EXPECT_EQ(CheckWithFlip(3, 25 * 7 + 9, 0, false).exit_code, 0);
  EXPECT_EQ(CheckWithFlip(2, 37 * 7 + 14, 0, false).exit_code, 0);
  const RunResult single = CheckWithFlip(3, 25 * 7 + 11, 4, false);  // 2^20 units
  EXPECT_EQ(single.exit_code, 1);
  EXPECT_NE(single.output.find("record 7: mercator: found "), std::string::npos) << single.output;
  EXPECT_NEAR(Units(single.output), 1 << 20, 4) << single.output;
  const RunResult real6 = CheckWithFlip(2, 37 * 7 + 21, 2, false);  // x, 2^10 units
  EXPECT_EQ(real6.exit_code, 1);
  EXPECT_NE(real6.output.find("record 7: x: found "), std::string::npos) << real6.output;
  EXPECT_NEAR(Units(real6.output), 1 << 10, 4) << real6.output;
}

// The largest longitude of the crude set is 180 in one point; one bit more
// there is a box the header no longer matches.
TEST_F(Planted, ChangedExtremeMovesTheBox) {
  const std::string zm0 = Bytes(0);
  for (std::size_t at = 8; at + 4 <= zm0.size(); at += 4) {
    const int lon = static_cast<std::int16_t>(static_cast<unsigned char>(zm0[at]) |
                                              static_cast<unsigned char>(zm0[at + 1]) << 8);
    if (lon != 18000) continue;
    const RunResult run = CheckWithFlip(0, at, 0, false);
    EXPECT_NE(run.output.find("record 1: max longitude: found 18000, expected 18001"),
              std::string::npos)
        << run.output;
    return;
  }
  FAIL() << "no point at longitude 180";
}

}  // namespace
