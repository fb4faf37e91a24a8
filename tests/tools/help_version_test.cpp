// --help and --version on every installed tool: the GNU answer on standard
// output with exit code 0, only as the one and only argument.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Run.h"
#include "tests/support/TempDir.h"

namespace {

using test_support::RunResult;
using test_support::TempDir;
using test_support::WriteFile;

// Runs TOOL_DIR/tool with `args` in `directory` (empty: the test's own);
// standard output goes to `stdout_path` when given, else it is captured.
RunResult RunTool(const std::string& tool, const std::vector<std::string>& args,
                  const std::filesystem::path& directory = {}, const char* stdout_path = nullptr) {
  test_support::Command command;
  command.program = std::filesystem::path(TOOL_DIR) / tool;
  command.args = args;
  command.directory = directory;
  if (stdout_path != nullptr) command.output_file = stdout_path;
  return test_support::Run(command);
}

// Every program in the tool directory is an installed tool, so one added
// later is checked without a change here.
std::vector<std::string> InstalledTools() {
  std::vector<std::string> tools;
  for (const auto& entry : std::filesystem::directory_iterator(TOOL_DIR)) {
    tools.push_back(entry.path().filename().string());
  }
  std::sort(tools.begin(), tools.end());
  return tools;
}

TEST(HelpVersion, EachToolAnswersOnStandardOutputWithExitZero) {
  const std::vector<std::string> tools = InstalledTools();
  for (const char* known : {"flikka", "gridprep", "picmake", "tabulon"}) {
    EXPECT_TRUE(std::binary_search(tools.begin(), tools.end(), known)) << known;
  }
  for (const std::string& tool : tools) {
    SCOPED_TRACE(tool);

    const RunResult help = RunTool(tool, {"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.error, "");
    EXPECT_EQ(help.output.rfind("Usage: " + tool + " ", 0), 0u) << help.output;
    EXPECT_NE(help.output.find("--version"), std::string::npos) << "help names both requests";
    EXPECT_EQ(help.output.find('\r'), std::string::npos)
        << "plain line feeds, unlike the DOS texts";
    std::istringstream lines(help.output);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_LE(line.size(), 79u) << "fits a terminal line: " << line;
    }

    const RunResult version = RunTool(tool, {"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.error, "");
    const std::string prefix = tool + " (Zemlaro data tools) ";
    EXPECT_EQ(version.output.rfind(prefix, 0), 0u) << version.output;
    EXPECT_GT(version.output.size(), prefix.size() + 1) << "a version follows";
    EXPECT_EQ(version.output.find('\n'), version.output.size() - 1) << "one line";
  }
}

// `make install` copies man/<tool>.1 beside each tool; a missing page would
// only show when installing.
TEST(HelpVersion, EachToolHasAManualPage) {
  for (const std::string& tool : InstalledTools()) {
    EXPECT_TRUE(std::filesystem::is_regular_file(std::string(MAN_DIR) + "/" + tool + ".1")) << tool;
  }
}

// The banner a DOS tool prints first, "GRIDPREP 1.2 - ...", and --version
// must tell one version; each run below gets as far as the banner and stops
// at a missing or unusable file.
TEST(HelpVersion, TheVersionIsTheBannersVersion) {
  struct Case {
    const char* tool;
    std::vector<std::string> args;
  };
  const Case kCases[] = {
      {"gridprep", {"NONE.ZM1"}},
      {"tabulon", {"/2"}},  // TRIG2.BIN is a folder below: the file cannot be created
      {"flikka", {"NONE.PIC"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.tool);
    TempDir dir;
    std::filesystem::create_directory(dir / "TRIG2.BIN");
    const RunResult run = RunTool(c.tool, c.args, dir.path());
    ASSERT_NE(run.exit_code, 0);
    std::istringstream banner(run.output.substr(0, run.output.find("\r\n")));
    std::string name, version;
    banner >> name >> version;
    std::string upper_tool = c.tool;
    for (char& ch : upper_tool)
      ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    ASSERT_EQ(name, upper_tool) << run.output;
    EXPECT_EQ(RunTool(c.tool, {"--version"}).output,
              std::string(c.tool) + " (Zemlaro data tools) " + version + "\n");
  }
}

bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// The long options a help text names: "--" and a letter, up to the first
// character that cannot belong to a name.
std::set<std::string> LongOptions(const std::string& text) {
  std::set<std::string> options;
  for (std::size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
    if (at + 2 >= text.size() || text[at + 2] < 'a' || text[at + 2] > 'z') continue;
    std::size_t end = at + 2;
    while (end < text.size() && IsNameCharacter(text[end])) ++end;
    options.insert(text.substr(at, end - at));
  }
  return options;
}

// A manual page's source as plain text: roff's \- is a minus sign, and the font
// changes and zero-width marks that roff puts inside words go.
std::string ManualText(const std::string& tool) {
  const std::string source = test_support::ReadFile(std::string(MAN_DIR) + "/" + tool + ".1");
  std::string text;
  for (std::size_t i = 0; i < source.size(); ++i) {
    const std::string_view rest = std::string_view(source).substr(i);
    if (rest.starts_with("\\-")) {
      text += '-';
      ++i;
    } else if (rest.starts_with("\\&") || rest.starts_with("\\%")) {
      ++i;
    } else if (rest.starts_with("\\f") && rest.size() > 2) {
      i += 2;
    } else {
      text += source[i];
    }
  }
  return text;
}

// Whether `text` holds `option` as a whole name, not the start of a longer one.
bool NamesOption(const std::string& text, const std::string& option) {
  for (std::size_t at = text.find(option); at != std::string::npos;
       at = text.find(option, at + 1)) {
    const std::size_t end = at + option.size();
    if (end == text.size() || !IsNameCharacter(text[end])) return true;
  }
  return false;
}

// The subcommands a help text lists under "Subcommands:", one per line.
std::vector<std::string> Subcommands(const std::string& help) {
  std::vector<std::string> names;
  std::istringstream lines(help.substr(std::min(help.find("\nSubcommands:\n"), help.size())));
  std::string line;
  std::getline(lines, line);
  std::getline(lines, line);
  while (std::getline(lines, line) && line.starts_with("  ")) {
    names.push_back(line.substr(2, line.find(' ', 2) - 2));
  }
  return names;
}

// The manual pages fell behind the tools once: picmake's described a tool
// without half its options. Every long option a tool's --help (or one of
// its subcommands' --help) names is described in its manual page.
TEST(ManualPages, NameEveryLongOptionTheHelpNames) {
  for (const std::string& tool : InstalledTools()) {
    SCOPED_TRACE(tool);
    const std::string help = RunTool(tool, {"--help"}).output;
    std::set<std::string> options = LongOptions(help);
    for (const std::string& subcommand : Subcommands(help)) {
      const RunResult sub_help = RunTool(tool, {subcommand, "--help"});
      EXPECT_EQ(sub_help.exit_code, 0) << subcommand;
      options.merge(LongOptions(sub_help.output));
    }
    EXPECT_FALSE(options.empty());
    const std::string manual = ManualText(tool);
    for (const std::string& option : options) {
      EXPECT_TRUE(NamesOption(manual, option)) << option << " is missing from man/" << tool << ".1";
    }
  }
}

// With anything beside it the request is read by the tool's own syntax, as
// it always was, and the old fault stands.
TEST(HelpVersion, OnlyTheSoleArgumentIsARequest) {
  struct Case {
    const char* tool;
    std::vector<std::string> args;
    int exit_code;
    const char* why;
  };
  const Case kCases[] = {
      {"gridprep", {"--help", "a.zm1"}, 2, "two file names"},
      {"gridprep", {"--HELP"}, 2, "a name with an illegal extension"},
      {"tabulon", {"--version", "/3"}, 1, "only the first argument counts: usage"},
      {"flikka", {"--help", "/K"}, 4, "an illegal option"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const RunResult outcome = RunTool(c.tool, c.args);
    EXPECT_EQ(outcome.exit_code, c.exit_code);
    EXPECT_EQ(outcome.output.find("(Zemlaro data tools)"), std::string::npos);
  }
}

// A text that never arrived is no success. Standard output on a full disk:
// help, version and every listing end with a message on standard error and
// the exit code each tool gives a failed output: the I/O error stop's number
// for a full disk (101) in the DOS tools, picmake's 1, zmtool's 3.
TEST(OutputFailure, EveryListingHelpAndVersionOnAFullDiskFails) {
  struct Case {
    const char* tool;
    std::vector<std::string> args;
    int exit_code;
  };
  const Case kCases[] = {
      {"gridprep", {"--help"}, 101},     {"gridprep", {"--version"}, 101},
      {"tabulon", {"--help"}, 101},      {"tabulon", {"--version"}, 101},
      {"flikka", {"--help"}, 101},       {"flikka", {"--version"}, 101},
      {"picmake", {"--help"}, 1},        {"picmake", {"-h"}, 1},
      {"picmake", {"--version"}, 1},     {"picmake", {"--list", "SHOW.PIC"}, 1},
      {"zmtool", {"--help"}, 3},         {"zmtool", {"--version"}, 3},
      {"zmtool", {"info", "A.ZM3"}, 3},  {"zmtool", {"info", "--json", "SHOW.PIC"}, 3},
      {"zmtool", {"info", "--help"}, 3}, {"zmtool", {"check", "--help"}, 3},
      {"zmtool", {"dump", "A.ZM3"}, 3},
  };
  const std::vector<std::string> tools = InstalledTools();
  for (const std::string& tool : tools) {
    EXPECT_TRUE(std::any_of(std::begin(kCases), std::end(kCases),
                            [&](const Case& c) { return c.tool == tool; }))
        << tool << " has no row";
  }
  TempDir dir;
  WriteFile(dir / "A.ZM1", "47.3769 8.5417\r\n47.4 8.6\r\n");
  ASSERT_EQ(RunTool("gridprep", {"/3", "A.ZM1"}, dir.path()).exit_code, 0);
  WriteFile(dir / "ONE.PBM", "P1\n8 1\n1 0 1 0 1 0 1 0\n");
  ASSERT_EQ(RunTool("picmake", {"SHOW.PIC", "ONE.PBM"}, dir.path()).exit_code, 0);
  for (const Case& c : kCases) {
    std::string command = c.tool;
    for (const std::string& arg : c.args) command += " " + arg;
    SCOPED_TRACE(command);
    ASSERT_EQ(RunTool(c.tool, c.args, dir.path()).exit_code, 0) << "works on a good output";
    const RunResult outcome = RunTool(c.tool, c.args, dir.path(), "/dev/full");
    EXPECT_EQ(outcome.exit_code, c.exit_code);
    EXPECT_EQ(outcome.error.rfind(std::string(c.tool) + ": ", 0), 0u) << outcome.error;
  }
}

}  // namespace
