// --help and --version on every installed tool: the GNU answer on standard
// output with exit code 0, only as the one and only argument.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Outcome {
  int exit_code = -1;
  std::string out;
  std::string err;
};

std::string ReadAll(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char chunk[4096];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
  return text;
}

// Runs TOOL_DIR/tool with `args`; standard output goes to `stdout_path`
// when given, else it is captured.
Outcome RunTool(const std::string& tool, const std::vector<std::string>& args,
                const char* stdout_path = nullptr) {
  const std::string path = std::string(TOOL_DIR) + "/" + tool;
  std::vector<std::string> words = {path};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (stdout_path != nullptr) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdout_path, O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, fileno(out), STDOUT_FILENO);
  }
  posix_spawn_file_actions_adddup2(&actions, fileno(err), STDERR_FILENO);
  Outcome outcome;
  pid_t pid = 0;
  if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  outcome.out = ReadAll(out);
  outcome.err = ReadAll(err);
  std::fclose(out);
  std::fclose(err);
  return outcome;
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

    const Outcome help = RunTool(tool, {"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("Usage: " + tool + " ", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos) << "help names both requests";
    EXPECT_EQ(help.out.find('\r'), std::string::npos) << "plain line feeds, unlike the DOS texts";
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_LE(line.size(), 79u) << "fits a terminal line: " << line;
    }

    const Outcome version = RunTool(tool, {"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.err, "");
    const std::string prefix = tool + " (Zemlaro data tools) ";
    EXPECT_EQ(version.out.rfind(prefix, 0), 0u) << version.out;
    EXPECT_GT(version.out.size(), prefix.size() + 1) << "a version follows";
    EXPECT_EQ(version.out.find('\n'), version.out.size() - 1) << "one line";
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
    EXPECT_EQ(RunTool(c.tool, {"--version"}).out,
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
    const Outcome outcome = RunTool(c.tool, c.args);
    EXPECT_EQ(outcome.exit_code, c.exit_code);
    EXPECT_EQ(outcome.out.find("(Zemlaro data tools)"), std::string::npos);
  }
}

// A help text that never arrived is no success.
TEST(HelpVersion, AFailedWriteEndsWithExitOne) {
  for (const std::string& tool : InstalledTools()) {
    SCOPED_TRACE(tool);
    const Outcome outcome = RunTool(tool, {"--help"}, "/dev/full");
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_NE(outcome.err.find("write error"), std::string::npos) << outcome.err;
  }
}

}  // namespace
