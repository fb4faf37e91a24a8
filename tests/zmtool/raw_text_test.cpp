// Raw map text in check, info and plot: every kind of line gridprep
// misreads is found at its line with what gridprep makes of it, the
// findings agree with what gridprep really stores or where it really stops,
// and info and plot show raw text as its conversion shows.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "ZmtoolRun.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Formats each point as two columns ten characters wide with four decimals, so a short number is
// padded with leading blanks, e.g. 47.1 becomes "   47.1000". Each line ends in CRLF, so every
// line begins with a blank, the fault the first lint cases expect check to report.
std::string RightAligned(std::initializer_list<std::pair<double, double>> points) {
  std::string text;
  for (const auto& [lat, lon] : points) {
    char line[64];
    std::snprintf(line, sizeof line, "%10.4f%10.4f\r\n", lat, lon);
    text += line;
  }
  return text;
}

// Lines of check's output that are findings (not the summary).
std::vector<std::string> FindingLines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (line.find(": line ") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

// One lint case: the raw text, options placed before the file name, check's expected exit code,
// one finding that must appear word for word after "RAW.ZM1: " and up to a line end, the expected
// count of finding lines, and a description for the trace.
struct LintCase {
  std::string raw;
  std::vector<std::string> options;
  int exit_code;
  std::string finding;  // a finding line, from its line number on; "" for a sound file
  // Compared with FindingLines' count. It also picks the summary's wording: 0 gives "sound", 1
  // gives "finding", any more gives "findings".
  std::size_t findings;
  const char* why;
};

// clang-format off
const LintCase kLintCases[] = {
    {RightAligned({{47.1, 8.5}, {47.2, 8.6}, {47.3, 8.7}}), {}, 1,
     "line 2: a blank before the number: gridprep takes the line as a polyline break, and the "
     "point on it is lost", 3, "printf's %10.4f columns: every other line a break"},
    {RightAligned({{47.1, 8.5}, {47.2, 8.6}}), {}, 1,
     "line 1: a blank before the number: the first line is a point whatever it holds, so "
     "gridprep stores point 1 at latitude 0, longitude 0", 2, "and the rest points at 0,0"},
    {"47.1\t8.5\r\n47.2\t8.6\r\n", {}, 1,
     "line 2: a tab between the numbers: gridprep stores point 2 at latitude 0, longitude 0", 2,
     "tab-separated columns"},
    {"47.1,8.5\r\n", {}, 1,
     "line 1: a comma between the numbers: gridprep stores point 1 at latitude 0, longitude 0", 1,
     "comma-separated columns"},
    {"47.1, 8.5\r\n", {}, 1,
     "line 1: a comma between the numbers: gridprep stores point 1 at latitude 0, longitude 8.5",
     1, "a comma and a blank: the longitude survives"},
    {"\xEF\xBB\xBF" "47.1 8.5\r\n47.2 8.6\r\n", {}, 1,
     "line 1: a UTF-8 byte-order mark before the latitude: gridprep stores point 1 at latitude "
     "0, longitude 8.5", 1, "a byte-order mark spoils the first latitude"},
    {"47.1 8.5\r\n> -Z1\r\n47.2 8.6\r\n", {}, 1,
     "line 2: a '>' segment header, which is no polyline break here: gridprep stores point 2 at "
     "latitude 0, longitude 0", 1, "a multisegment header is a point"},
    {"# coast\r\n47.1 8.5\r\n", {}, 1,
     "line 1: a '#' comment, which is no comment here: gridprep stores point 1 at latitude 0, "
     "longitude 0", 1, "so is a comment"},
    {"47.1 8.5\r\n47.5 8.9x\r\n", {}, 1,
     "line 2: the longitude '8.9x' is not a number: gridprep stores point 2 at latitude 47.5, "
     "longitude 0", 1, "a token that is no number"},
    {"47.1  8.5\r\n", {}, 1,
     "line 1: more than one blank between the numbers: gridprep stores point 1 at latitude 47.1, "
     "longitude 0", 1, "two blanks leave the longitude empty"},
    {"47.1 8.5\r\n\r\n\r\n47.2 8.6\r\n", {}, 1,
     "line 3: a second break line in a row: the line after a break is a point whatever it "
     "holds, so gridprep stores point 2 at latitude 0, longitude 0", 1,
     "two empty lines give a point at 0,0"},
    {"", {}, 1, "line 1: the file is empty: gridprep stores point 1 at latitude 0, longitude 0", 1,
     "an empty file still gives a point"},
    {"8.5 47.1\r\n120.5 45\r\n", {}, 1,
     "line 2: latitude 120.5 beyond -90..90 with longitude 45 within it: columns swapped? "
     "gridprep reads the latitude first; gridprep /3, /2 and /0 stop with a range error at point "
     "2 (exit code 5): latitude 120.5, longitude 45", 1, "longitude first"},
    {"47.1 8.5\r\n90 0\r\n", {}, 1,
     "line 2: gridprep /3 stops with a range error at point 2 (exit code 5): latitude 90, "
     "longitude 0", 1, "the pole has no Mercator ordinate in singles"},
    {"47.1 8.5\r\n\r\n47 330\r\n", {}, 1,
     "line 3: gridprep /0 stops with a range error at point 2 (exit code 5): latitude 47, "
     "longitude 330", 1, "beyond the 16-bit longitude field"},
    {"47.1 8.5\r\n\r\n47 330\r\n", {"--form", "/3", "--form", "/0"}, 1,
     "line 3: gridprep /0 stops with a range error at point 2 (exit code 5): latitude 47, "
     "longitude 330", 1, "the form named"},
    {"47.1 8.5\r\n\r\n47 330\r\n", {"--form", "/3", "--form", "2"}, 0, "", 0,
     "forms that hold the point"},
    {"47.3769 8.5417 Zurich\r\n47.4 8.6\r\n\r\n-33.8688 -70.6693\r\n  \r\n", {}, 0, "", 0,
     "a clean file: text after the longitude, a break line of blanks"},
    {"1 2\n3 4\n5 6", {}, 0, "", 0, "line feeds, no line end at the end"},
};
// clang-format on

TEST(RawCheck, EachFindingNamesItsLineAndWhatGridprepMakesOfIt) {
  // One directory serves every case. Each case overwrites RAW.ZM1, so check only ever sees the
  // current case's text.
  TempDir dir;
  for (const LintCase& c : kLintCases) {
    SCOPED_TRACE(c.why);
    WriteFile(dir / "RAW.ZM1", c.raw);
    std::vector<std::string> args = {"check"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("RAW.ZM1");
    const RunResult run = Zmtool(dir.path(), args);
    // The table expects 1 whenever a file has findings and 0 for a sound one, including when
    // --form names only forms that hold the point.
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output << run.error;
    const std::vector<std::string> findings = FindingLines(run.output);
    EXPECT_EQ(findings.size(), c.findings) << run.output;
    if (!c.finding.empty()) {
      // The file prefix and the trailing newline make the match exact. A finding that starts with
      // the expected text but goes on past it fails.
      EXPECT_NE(run.output.find("RAW.ZM1: " + c.finding + "\n"), std::string::npos) << run.output;
    }
    // For example, three findings must end the output with ": 3 findings\n", one with ": 1
    // finding\n", and none with ": sound\n".
    const std::string summary_end =
        c.findings == 0
            ? ": sound\n"
            : ": " + std::to_string(c.findings) + (c.findings == 1 ? " finding\n" : " findings\n");
    EXPECT_TRUE(run.output.ends_with(summary_end)) << run.output;
    // Standard error must stay empty even for lines the reader would otherwise warn about.
    EXPECT_EQ(run.error, "") << "the findings replace the reader's warnings";
  }
}

// What check says gridprep stores is what gridprep stores: each "stores
// point N at latitude X, longitude Y" is the Nth point of the converted
// file, and each range error stops gridprep at that point.
TEST(RawCheck, FindingsAgreeWithTheConversion) {
  TempDir dir;
  const std::string raw =
      "\xEF\xBB\xBF"
      "47.1 8.5\r\n47.2\t8.6\r\n> -Z1\r\n 47.3 8.7\r\n47.4 8.8\r\n\r\n\r\n47.5 8.9x\r\n"
      "47.6,8.1\r\n47.7  8.2\r\n# end\r\n";
  WriteFile(dir / "RAW.ZM1", raw);
  const RunResult check = Zmtool(dir.path(), {"check", "RAW.ZM1"});
  ASSERT_EQ(check.exit_code, 1);
  // Conversion to /3 must still succeed, since none of these lines holds a value out of range for
  // that form.
  ASSERT_EQ(Gridprep(dir.path(), 3, "RAW.ZM1").exit_code, 0);
  const RunResult dump = Zmtool(dir.path(), {"dump", "RAW.ZM3"});
  ASSERT_EQ(dump.exit_code, 0) << dump.error;
  std::vector<std::string> stored;  // "lat lon" of each point
  std::istringstream lines(dump.output);
  // Empty lines are skipped, so stored[k] is the text of point k+1 and nothing else is counted.
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) stored.push_back(line);
  }
  // Each "stores point N at latitude X, longitude Y" in the findings.
  const std::string& out = check.output;
  // Each claim is cut at these markers. The number lies between lead and at, the latitude between
  // at and then, and the longitude runs from then to the next ';' or newline. "stores point 2 at
  // latitude 0, longitude 0" must match stored[1] == "0 0".
  const std::string lead = "stores point ", at = " at latitude ", then = ", longitude ";
  int claims = 0;
  // The next search starts one character past the last lead found, so each claim is read exactly
  // once.
  for (std::size_t i = out.find(lead); i != std::string::npos; i = out.find(lead, i + 1)) {
    ++claims;
    const std::size_t at_pos = out.find(at, i), then_pos = out.find(then, i);
    const std::size_t end = out.find_first_of(";\n", then_pos);
    ASSERT_NE(end, std::string::npos);
    const std::size_t number = std::stoul(out.substr(i + lead.size(), at_pos - i - lead.size()));
    const std::string latitude = out.substr(at_pos + at.size(), then_pos - at_pos - at.size());
    const std::string longitude = out.substr(then_pos + then.size(), end - then_pos - then.size());
    // Checked before indexing, so a claim about a point beyond those stored fails instead of
    // reading past the vector.
    ASSERT_LE(number, stored.size()) << out.substr(i, end - i);
    EXPECT_EQ(stored[number - 1], latitude + " " + longitude) << out.substr(i, end - i);
  }
  EXPECT_EQ(claims, 8) << check.output;
  EXPECT_NE(check.output.find("RAW.ZM1: line 4: a blank before the number: gridprep takes the "
                              "line as a polyline break"),
            std::string::npos)
      << check.output;

  // A range case: raw text, the form number passed to gridprep, the same form as check's switch,
  // and the point number both must name.
  struct RangeCase {
    const char* raw;
    int form;
    std::string form_switch;
    std::string point;
  };
  const RangeCase ranges[] = {
      {"1 2\r\n\r\n 9 9\r\n47 330\r\n", 0, "/0", "3"},
      {"1 2\r\n3 4\r\n-90 5\r\n", 3, "/3", "3"},
      {"1 2\r\n3 4\r\n1e39 5\r\n", 3, "/3", "3"},
      {"1 2\r\n3 4\r\n200 5\r\n", 2, "/2", "3"},
  };
  for (const RangeCase& r : ranges) {
    SCOPED_TRACE(r.raw);
    WriteFile(dir / "R.ZM1", r.raw);
    const std::string& form = r.form_switch;
    // --form limits check to the one form, whose range error must then be named with its point.
    const RunResult found = Zmtool(dir.path(), {"check", "--form", form, "R.ZM1"});
    EXPECT_NE(found.output.find("gridprep " + form + " stops with a range error at point " +
                                r.point + " "),
              std::string::npos)
        << found.output;
    const RunResult converted = Gridprep(dir.path(), r.form, "R.ZM1");
    // Exit code 5 is the range stop that check's findings announce.
    EXPECT_EQ(converted.exit_code, 5);
    EXPECT_NE(converted.output.find(std::string("Range error in line ") + r.point + ":"),
              std::string::npos)
        << converted.output;
  }
}

// A list file is read as gridprep's batch reads it: the raw files it names
// are checked, and the lines that stop the batch are named with the stop
// gridprep makes there, which the real run confirms.
TEST(RawCheck, ListFilesAreCheckedAsGridprepRunsThem) {
  TempDir dir;
  WriteFile(dir / "GOOD.ZM1", "1 2\r\n3 4\r\n");
  WriteFile(dir / "BAD.ZM1", "1 2\r\n3\t4\r\n");
  // "good.xyz  the first" names GOOD.ZM1: text after the blanks is dropped and the name is
  // upper-cased with the .ZM1 extension. ENDING is passed over, the blank line stops gridprep, and
  // END ends the list. That leaves five lines read and two raw files.
  WriteFile(dir / "A.LST", "good.xyz  the first\r\nBAD\r\nENDING\r\n\r\nEND\r\nMISSING\r\n");
  const RunResult run = Zmtool(dir.path(), {"check", "A.LST"});
  EXPECT_EQ(run.exit_code, 1);
  for (const char* line : {
           "GOOD.ZM1: raw map text, 2 lines, 2 points in 1 polyline: sound\n",
           "BAD.ZM1: line 2: a tab between the numbers",
           "A.LST: line 3: ENDING begins with END: gridprep passes it over",
           "A.LST: line 4: an empty name (a blank line): gridprep stops with \"Cannot open map "
           "file .ZM1\" (exit code 4) and converts none of the lines after it\n",
           "A.LST: list file, 5 lines read, 2 raw files: 2 findings, 1 raw file with findings\n",
       }) {
    EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
  }
  // MISSING comes after END, so it is never read and never named.
  EXPECT_EQ(run.output.find("MISSING"), std::string::npos) << "END ends the list";
  // The real batch confirms check's prediction: it stops at the blank line with exit code 4.
  const RunResult gridprep = RunProgram(GRIDPREP_BIN, dir.path(), {"/3", "A.LST"});
  EXPECT_EQ(gridprep.exit_code, 4);
  EXPECT_NE(gridprep.output.find("Cannot open map file .ZM1"), std::string::npos);
}

// Text of other programs gets one hint, whatever the count of its lines.
TEST(RawCheck, GmtAndCsvTextGetOneHintToImport) {
  TempDir dir;
  // G.TXT has GMT '>' headers and a '#' comment, C.TXT has comma-separated columns, and N.TXT is
  // plain blank-separated text that gets no hint.
  WriteFile(dir / "G.TXT", "> -L\"coast\"\r\n-17 178\r\n> \r\n-18 179\r\n# end\r\n");
  WriteFile(dir / "C.TXT", "1,2\r\n3,4\r\n");
  WriteFile(dir / "N.TXT", "1 2\r\n3 4\r\n");
  const struct {
    const char* file;
    const char* hint;  // nullptr: none
  } cases[] = {
      {"G.TXT", "G.TXT: hint: the lines look like GMT text"},
      {"C.TXT", "C.TXT: hint: the lines look like CSV text"},
      {"N.TXT", nullptr},
  };
  for (const auto& c : cases) {
    const RunResult run = Zmtool(dir.path(), {"check", c.file});
    const std::size_t at = run.output.find("hint:");
    if (c.hint == nullptr) {
      EXPECT_EQ(at, std::string::npos) << run.output;
      continue;
    }
    EXPECT_NE(run.output.find(std::string(c.hint)), std::string::npos) << run.output;
    // A second search, starting after the first "hint:", must find nothing, however many lines
    // look foreign.
    EXPECT_EQ(run.output.find("hint:", at + 1), std::string::npos) << "one hint\n" << run.output;
    EXPECT_NE(run.output.find("zmtool import"), std::string::npos) << run.output;
  }
}

TEST(RawCheck, CommandLineAndUnreadableFiles) {
  TempDir dir;
  WriteFile(dir / "A.ZM1", "1 2\r\n");
  // A directory named like a map file, so that opening it yields "is a directory".
  fs::create_directory(dir.path() / "D.ZM1");
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* message;
  };
  // Usage errors exit with 2 and unreadable files with 1. dump refuses raw text and names the
  // subcommands that take it.
  const Case cases[] = {
      {{"check", "--form", "/4", "A.ZM1"}, 2, "--form wants /3, /2 or /0, not '/4'"},
      {{"check", "--form"}, 2, "option --form needs a value"},
      {{"check", "MISSING.ZM1"}, 1, "zmtool: MISSING.ZM1: No such file or directory"},
      {{"check", "D.ZM1"}, 1, "zmtool: D.ZM1: is a directory"},
      {{"dump", "A.ZM1"}, 1, "zmtool: A.ZM1: is raw map text: zmtool info, check, plot, shape"},
  };
  for (const Case& c : cases) {
    const RunResult run = Zmtool(dir.path(), c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.message;
    EXPECT_NE(run.error.find(c.message), std::string::npos) << run.error;
  }
}

// The suite shares one directory. There WORLD.ZM1 is copied from the examples and converted once
// with /3, so the raw and ZM3 forms of the same coastline sit side by side.
class RawAndConverted : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    fs::copy_file(fs::path(EXAMPLES_DIR) / "WORLD-c.ZM1", dir_->path() / "WORLD.ZM1");
    ASSERT_EQ(Gridprep(dir_->path(), 3, "WORLD.ZM1").exit_code, 0);
  }
  static void TearDownTestSuite() { delete dir_; }
  static TempDir* dir_;
};

TempDir* RawAndConverted::dir_ = nullptr;

// plot reads raw text through the converter's reading and its ZM3 records:
// the same picture, to the byte, as from the converted file.
TEST_F(RawAndConverted, PlotDrawsTheSamePicture) {
  // Three option sets: defaults, a globe, and a plain map with a region. Each input is plotted to
  // an SVG named after itself.
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"--projection", "globe"},
        std::vector<std::string>{"--projection", "plain", "--region", "-30/60/20/75"}}) {
    for (const char* input : {"WORLD.ZM1", "WORLD.ZM3"}) {
      std::vector<std::string> args = {"plot", input, "-o", std::string(input) + ".svg"};
      args.insert(args.end(), options.begin(), options.end());
      const RunResult run = Zmtool(dir_->path(), args);
      ASSERT_EQ(run.exit_code, 0) << run.error;
    }
    // EXPECT_TRUE on == keeps the two whole files out of the failure message; the options are
    // printed instead.
    EXPECT_TRUE(ReadFile(*dir_ / "WORLD.ZM1.svg") == ReadFile(*dir_ / "WORLD.ZM3.svg"))
        << "options: " << (options.empty() ? "none" : options[0] + " " + options[1]);
  }
  // The PNGs must agree byte for byte as well, not only the SVGs.
  ASSERT_EQ(Zmtool(dir_->path(), {"plot", "WORLD.ZM1", "-o", "raw.png"}).exit_code, 0);
  ASSERT_EQ(Zmtool(dir_->path(), {"plot", "WORLD.ZM3", "-o", "zm3.png"}).exit_code, 0);
  EXPECT_TRUE(ReadFile(*dir_ / "raw.png") == ReadFile(*dir_ / "zm3.png"));
}

TEST_F(RawAndConverted, InfoTellsTheSamePointsAndBox) {
  const RunResult raw = Zmtool(dir_->path(), {"info", "--json", "WORLD.ZM1"});
  const RunResult zm3 = Zmtool(dir_->path(), {"info", "--json", "WORLD.ZM3"});
  ASSERT_EQ(raw.exit_code, 0) << raw.error;
  ASSERT_EQ(zm3.exit_code, 0) << zm3.error;
  const json r = json::parse(raw.output), z = json::parse(zm3.output);
  EXPECT_EQ(r["kind"], "ZM1");
  EXPECT_EQ(r["points"], z["points"]);
  EXPECT_EQ(r["polylines"], z["polylines"]);
  // Every line of the example file reads as numbers, so none is stored as 0.
  EXPECT_EQ(r["lines_with_values_stored_as_0"], 0);
  for (const char* bound : {"min_lon", "min_lat", "max_lon", "max_lat"}) {
    // The raw reading's box and the ZM3 records' box must agree to within 1e-4, not exactly.
    EXPECT_NEAR(r["box"][bound].get<double>(), z["records_box"][bound].get<double>(), 1e-4)
        << bound;
  }
  const RunResult text = Zmtool(dir_->path(), {"info", "WORLD.ZM1"});
  EXPECT_NE(text.output.find("WORLD.ZM1: raw map text (ZM1), as gridprep reads it\n  lines"),
            std::string::npos)
      << text.output;
}

// Raw text is known by its content too; its warnings reach info's and
// plot's standard error, and info counts the lines.
TEST(RawText, KnownByContentWithTheReadersWarnings) {
  TempDir dir;
  WriteFile(dir / "coast.txt", "47.1 8.5\r\n47.2\t8.6\r\n47.3 8.7\r\n");
  const RunResult info = Zmtool(dir.path(), {"info", "coast.txt"});
  EXPECT_EQ(info.exit_code, 0) << info.error;
  EXPECT_NE(info.output.find("points         3 in 1 polyline\n"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("stored as 0    1 line with a value that is no number"),
            std::string::npos)
      << info.output;
  const std::string warning =
      "Warning: coast.txt line 2: \"47.2\t8.6\": latitude and longitude are not numbers, stored "
      "as 0\n";
  // The warning quotes the line with its tab as it stands, and is the whole of standard error.
  EXPECT_EQ(info.error, warning);
  const RunResult plot = Zmtool(dir.path(), {"plot", "coast.txt", "-o", "c.svg"});
  EXPECT_EQ(plot.exit_code, 0) << plot.error;
  EXPECT_EQ(plot.error, warning);
  // check reports the same line as a finding and exits with 1, while info and plot exit with 0.
  const RunResult check = Zmtool(dir.path(), {"check", "coast.txt"});
  EXPECT_EQ(check.exit_code, 1);
  EXPECT_NE(check.output.find("coast.txt: line 2: a tab between the numbers"), std::string::npos)
      << check.output;
}

}  // namespace
