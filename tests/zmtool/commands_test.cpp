// The command line, bad input and what info tells, by runs of the binary.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "ZmtoolRun.h"

namespace {

using nlohmann::json;

class Commands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    WriteFile(*dir_ / "A.ZM1",
              "47.3769 8.5417\r\n47.4 8.6\r\n\r\n-33.8688 -70.6693\r\n-33.9 -70.7\r\n");
    for (int form : {3, 2, 0}) ASSERT_EQ(Gridprep(dir_->path(), form, "A.ZM1").exit_code, 0);
    ASSERT_EQ(RunProgram(TABULON_BIN, dir_->path(), {"/2"}).exit_code, 0);
    ASSERT_EQ(RunProgram(TABULON_BIN, dir_->path(), {"/3"}).exit_code, 0);
    const std::string zm3 = ReadFile(*dir_ / "A.ZM3");
    WriteFile(*dir_ / "CUT.ZM3", zm3.substr(0, zm3.size() - 3));
    WriteFile(*dir_ / "EMPTY.ZM2", "");
    WriteFile(*dir_ / "NOTES.TXT", "latitude longitude\n");
    WriteFile(*dir_ / "TINY.ZM1", "1 2\n3 4\n5 6\n");
    WriteFile(*dir_ / "HEAD.ZM3", zm3.substr(0, 25));
    WriteFile(*dir_ / "HEAD.ZM0", ReadFile(*dir_ / "A.ZM0").substr(0, 8));
    std::string nan = zm3, inf = zm3;
    nan.replace(25 * 2 + 5, 4, std::string("\0\0\xC0\x7F", 4));  // record 2's latitude
    inf.replace(25 * 3 + 1, 4, std::string("\0\0\x80\xFF", 4));  // record 3's longitude
    WriteFile(*dir_ / "NAN.ZM3", nan);
    WriteFile(*dir_ / "INF.ZM3", inf);
    std::filesystem::create_directory(dir_->path() / "FOLDER.ZM3");
  }
  static void TearDownTestSuite() { delete dir_; }
  static RunResult Run(const std::vector<std::string>& args) { return Zmtool(dir_->path(), args); }
  static TempDir* dir_;
};

TempDir* Commands::dir_ = nullptr;

TEST_F(Commands, BadInputIsToldAndNeverCrashes) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* message;  // on standard error, or on standard output for check's findings
  };
  const Case cases[] = {
      {{"info", "MISSING.ZM3"}, 1, "zmtool: MISSING.ZM3: No such file or directory"},
      {{"check", "FOLDER.ZM3"}, 1, "zmtool: FOLDER.ZM3: is a directory"},
      {{"dump", "EMPTY.ZM2"}, 1, "zmtool: EMPTY.ZM2: is empty"},
      {{"plot", "NOTES.TXT", "-o", "x.png"}, 1, "NOTES.TXT: is not a map file"},
      {{"dump", "TINY.ZM1"},
       1,
       "zmtool: TINY.ZM1: is raw map text: zmtool info, check, plot, shape and export read it"},
      {{"check", "TINY.ZM1"}, 0, "TINY.ZM1: raw map text, 3 lines, 3 points in 1 polyline: sound"},
      {{"info", "CUT.ZM3"}, 1, "CUT.ZM3: is not a whole number of 25-byte records"},
      {{"check", "CUT.ZM3"},
       1,
       "CUT.ZM3: size: found 122 bytes, expected a whole number of 25-byte records"},
      {{"dump", "CUT.ZM3"}, 1, "CUT.ZM3: is not a whole number of 25-byte records"},
      {{"plot", "CUT.ZM3", "-o", "x.svg"}, 1, "CUT.ZM3: is not a whole number of 25-byte records"},
      // check * in a data folder: a table file is named, not refused.
      {{"check", "TRIG2.BIN"}, 0, "TRIG2.BIN: TRIG2 table file, Ln(Tan(x)) and Sin(x), 9001"},
      {{"dump", "TRIG3.BIN"}, 1, "TRIG3.BIN: is a TRIG3 file; dump reads map files"},
      {{"check", "A.ZM3", "MISSING.ZM0", "A.ZM0"}, 1, "MISSING.ZM0"},
      // Text that does not convert back: empty text makes a point at 0,0,
      // "nan" and "inf" read as 0.
      {{"dump", "HEAD.ZM3"}, 1, "zmtool: HEAD.ZM3: holds no points, which raw map text cannot"},
      {{"dump", "HEAD.ZM0", "-o", "x.zm1"}, 1, "HEAD.ZM0: holds no points"},
      {{"dump", "NAN.ZM3", "-o", "x.zm1"}, 1, "NAN.ZM3: record 2: latitude nan is not a number"},
      {{"dump", "INF.ZM3"}, 1, "INF.ZM3: record 3: longitude -inf is not a number"},
      {{"dump", "--text", "NAN.ZM3"}, 0, "\n2 0 8.6 nan "},
  };
  for (const Case& c : cases) {
    const RunResult run = Run(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.message;
    EXPECT_NE((run.error + run.output).find(c.message), std::string::npos)
        << run.error << run.output;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_->path() / "x.png"));
  EXPECT_FALSE(std::filesystem::exists(dir_->path() / "x.svg"));
  EXPECT_FALSE(std::filesystem::exists(dir_->path() / "x.zm1"));
}

// A 25-byte ZM3 header in a file extended to 100 GB: plot reserved room
// for four billion points at once and aborted, export aborted after 45 s.
// The points are held as they are read; when memory runs out (here a 1 GB
// address-space limit; AddressSanitizer's shadow memory would not run
// under one) the run ends with a message and exit 1, leaving no file.
TEST(ApparentSize, IsNeverReservedAndRunningOutIsTold) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "needs an address-space limit";
#endif
  TempDir dir;
  std::string header = "\xFE";
  header += std::string(24, '\0');
  WriteFile(dir / "HUGE.ZM3", header);
  std::filesystem::resize_file(dir / "HUGE.ZM3", std::uintmax_t{100} << 30);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"plot", "HUGE.ZM3", "-o", "h.png"},
        std::vector<std::string>{"export", "HUGE.ZM3", "-o", "h.geojson"}}) {
    SCOPED_TRACE(args[0]);
    std::vector<std::string> shell = {"-c", "ulimit -v 1000000 && exec \"$0\" \"$@\"", ZMTOOL_BIN};
    shell.insert(shell.end(), args.begin(), args.end());
    const RunResult run =
        test_support::Run({.program = "/bin/sh", .args = shell, .directory = dir.path()});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.error,
              "zmtool: " + args[0] + ": out of memory (the input is too large to hold)\n");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
      ++files;
    EXPECT_EQ(files, 1u) << "only the input is left";
  }
}

TEST_F(Commands, CommandLineFaults) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* message;
  };
  const Case cases[] = {
      {{}, 2, "Usage: zmtool SUBCOMMAND"},
      {{"frobnicate"}, 2, "unknown subcommand 'frobnicate'"},
      {{"check"}, 2, "no file named"},
      {{"info", "--bogus", "A.ZM3"}, 2, "unknown option --bogus"},
      {{"dump", "A.ZM3", "A.ZM2"}, 2, "dump takes one file"},
      {{"dump", "A.ZM3", "-o"}, 2, "option -o needs a value"},
      {{"dump", "A.ZM3", "-o", "A.ZM3"}, 2, "is the same file as the input A.ZM3"},
      {{"plot", "A.ZM3"}, 2, "no output named"},
      {{"plot", "A.ZM3", "-o", "x.gif"}, 2, "must end in .png, .svg, .pdf or .PIC"},
      {{"plot", "A.ZM3", "-o", "x.png", "--size", "10x10"}, 2, "--size wants WxH"},
      {{"plot", "A.ZM3", "-o", "x.png", "--region", "10/10/0/10"}, 2, "--region wants"},
      {{"plot", "A.ZM3", "-o", "x.png", "--projection", "lambert"}, 2, "unknown projection"},
      {{"plot", "A.ZM3", "-o", "x.png", "--center", "95,0"}, 2, "--center wants"},
      {{"plot", "A.ZM3", "-o", "x.png", "--style", "chartreuse"}, 2, "--style wants"},
      {{"plot", "A.ZM3", "-o", "x.png", "--style", "red", "--style", "blue"},
       2,
       "more --style options"},
      {{"plot", "A.ZM3", "-o", "x.png", "--grid", "0"}, 2, "--grid wants"},
      {{"--version"}, 0, "zmtool (Zemlaro data tools) 1.0"},
      {{"dump", "--help"}, 0, "Usage: zmtool dump"},
  };
  const std::string zm3 = ReadFile(*dir_ / "A.ZM3");
  for (const Case& c : cases) {
    const RunResult run = Run(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.message;
    EXPECT_NE((run.error + run.output).find(c.message), std::string::npos)
        << run.error << run.output;
  }
  EXPECT_TRUE(ReadFile(*dir_ / "A.ZM3") == zm3) << "an input file was changed";
}

// One JSON object a line, with the same numbers in every form.
// "--" as the last argument read past the end of the argument list, and
// every subcommand crashed. It ends the options and names no file.
TEST_F(Commands, AFinalDoubleDashEndsTheOptions) {
  for (const char* subcommand : {"info", "check", "dump", "plot", "import", "export"}) {
    SCOPED_TRACE(subcommand);
    const RunResult run = Run({subcommand, "--"});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.error.find(" named"), std::string::npos) << run.error;
  }
  EXPECT_EQ(Run({"check", "A.ZM3", "--"}).exit_code, 0);
  EXPECT_EQ(Run({"check", "--", "--exact"}).exit_code, 1) << "a file named --exact";
}

// Started without standard output, a run that writes nothing there has
// lost nothing and succeeds; one that writes there fails.
TEST_F(Commands, NoStandardOutputFailsOnlyARunThatWritesThere) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
  };
  const Case kCases[] = {
      {{"plot", "A.ZM3", "-o", "closed.svg"}, 0},
      {{"info", "A.ZM3"}, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" >&-", ZMTOOL_BIN};
    shell.insert(shell.end(), c.args.begin(), c.args.end());
    const RunResult run =
        test_support::Run({.program = "/bin/sh", .args = shell, .directory = dir_->path()});
    EXPECT_EQ(run.exit_code, c.exit_code) << run.error;
  }
}

TEST_F(Commands, InfoJsonAgreesAcrossForms) {
  const RunResult run = Run({"info", "--json", "A.ZM3", "A.ZM2", "A.ZM0"});
  ASSERT_EQ(run.exit_code, 0) << run.error;
  std::istringstream lines(run.output);
  std::string line;
  const char* kinds[] = {"ZM3", "ZM2", "ZM0"};
  for (const char* kind : kinds) {
    ASSERT_TRUE(std::getline(lines, line)) << kind;
    const json j = json::parse(line);
    EXPECT_EQ(j["kind"], kind);
    EXPECT_EQ(j["points"], 4);
    EXPECT_EQ(j["polylines"], 2);
    EXPECT_EQ(j["trailing_bytes"], 0);
    EXPECT_EQ(j["header_box"], j["records_box"]) << kind;
    EXPECT_NEAR(j["header_box"]["min_lon"].get<double>(), -70.7, 0.01);
    EXPECT_NEAR(j["header_box"]["max_lat"].get<double>(), 47.4, 0.01);
    if (std::string(kind) != "ZM0") {
      EXPECT_NEAR(j["derived"]["z"]["max"].get<double>(), 0.7361, 1e-3);
    } else {
      EXPECT_TRUE(j["derived"].is_null());
    }
  }
}

// The table files from tabulon: every entry is correctly rounded but for a
// few last places, and Ln(Tan(x)) at 45 degrees, where the rounded pi/4 of
// the argument leaves a tiny number instead of 0.
TEST_F(Commands, InfoComparesTablesWithCorrectValues) {
  for (const char* name : {"TRIG2.BIN", "TRIG3.BIN"}) {
    const RunResult run = Run({"info", "--json", name});
    ASSERT_EQ(run.exit_code, 0) << run.error;
    const json j = json::parse(run.output);
    for (const char* table : {"ln_tan", "sin"}) {
      EXPECT_EQ(j["tables"][table]["entries"], 9001);
      EXPECT_LE(j["tables"][table]["max_ulp_difference"].get<int>(), 1) << name << " " << table;
    }
    EXPECT_EQ(j["tables"]["ln_tan"]["nonzero_where_zero_is_correct"], 1);
    EXPECT_LT(j["tables"]["ln_tan"]["largest_where_zero_is_correct"].get<double>(), 0);
    EXPECT_EQ(j["tables"]["sin"]["not_correctly_rounded"], 0);
  }
}

TEST_F(Commands, DumpTextListsEveryField) {
  const RunResult run = Run({"dump", "--text", "A.ZM0"});
  ASSERT_EQ(run.exit_code, 0) << run.error;
  EXPECT_EQ(run.output,
            "# record - min_lon min_lat min_lon_field min_lat_field\n"
            "0 - -70.7 -33.9 -7070 -3390\n"
            "# record - max_lon max_lat max_lon_field max_lat_field\n"
            "1 - 8.6 47.4 860 4740\n"
            "# record start longitude latitude longitude_field latitude_field\n"
            "2 1 8.54 47.38 854 24738\n"
            "3 0 8.6 47.4 860 4740\n"
            "4 1 -70.67 -33.87 -7067 16613\n"
            "5 0 -70.7 -33.9 -7070 -3390\n");
  // The header's row is labelled as the box it holds.
  const RunResult zm3 = Run({"dump", "--text", "A.ZM3"});
  EXPECT_EQ(zm3.output.substr(0, zm3.output.find("\n1 ") + 1),
            "# record flag min_lon min_lat max_lon max_lat spare spare\n"
            "0 254 -70.7 -33.9 8.6 47.4 0 0\n"
            "# record flag longitude latitude mercator x y z\n");
}

}  // namespace
