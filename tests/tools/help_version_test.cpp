// --help and --version on every installed tool: the GNU answer on standard
// output with exit code 0, only as the one and only argument.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Run.h"

namespace {

using test_support::RunResult;

// Runs TOOL_DIR/tool with `args`; standard output goes to `stdout_path`
// when given, else it is captured.
RunResult RunTool(const std::string& tool, const std::vector<std::string>& args,
                  const char* stdout_path = nullptr) {
  test_support::Command command;
  command.program = std::filesystem::path(TOOL_DIR) / tool;
  command.args = args;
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

// The version is the one the banner shows.
TEST(HelpVersion, TheVersionIsTheBannersVersion) {
  struct Case {
    const char* tool;
    const char* version;
  };
  const Case kCases[] = {
      {"gridprep", "1.2"}, {"tabulon", "1.1"}, {"flikka", "1.1"}, {"picmake", "1.2"}};
  for (const Case& c : kCases) {
    EXPECT_EQ(RunTool(c.tool, {"--version"}).output,
              std::string(c.tool) + " (Zemlaro data tools) " + c.version + "\n");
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

// A help text that never arrived is no success.
TEST(HelpVersion, AFailedWriteEndsWithExitOne) {
  for (const std::string& tool : InstalledTools()) {
    SCOPED_TRACE(tool);
    const RunResult outcome = RunTool(tool, {"--help"}, "/dev/full");
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_NE(outcome.error.find("write error"), std::string::npos) << outcome.error;
  }
}

}  // namespace
