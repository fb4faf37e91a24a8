// Conversion on a pool of threads in chunks of text gives the same output
// files, standard output, standard error and exit code as the single loop,
// wherever the chunk boundaries fall: inside polylines, at break lines and
// runs of them, between the carriage return and the line feed of a line
// end, inside a line longer than a chunk, next to a Ctrl-Z, at a failing
// point or a warning, and in a list run that stops in its middle file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "RunTool.h"

namespace {

struct Outcome {
  int exit_code = -1;
  std::string output;
  std::string warnings;  // standard error
  std::vector<std::string> files;
};

// The pool size and chunk size for the runs that follow, in the process
// environment the tool inherits.
void SetPool(const std::string& threads, const std::string& chunk_bytes) {
  setenv("GRIDPREP_THREADS", threads.c_str(), 1);
  if (chunk_bytes.empty()) {
    unsetenv("GRIDPREP_CHUNK_BYTES");
  } else {
    setenv("GRIDPREP_CHUNK_BYTES", chunk_bytes.c_str(), 1);
  }
}

// Runs `args` in `dir` and collects the named output files (absent ones as
// "(none)"), removing them for the next run.
Outcome Run(const TempDir& dir, const std::vector<std::string>& args,
            const std::vector<std::string>& outputs) {
  Outcome outcome;
  const RunResult run = RunGridprep(dir.path(), args);
  outcome.exit_code = run.exit_code;
  outcome.output = run.output;
  outcome.warnings = run.error;
  for (const std::string& name : outputs) {
    const std::filesystem::path path = dir / name;
    outcome.files.push_back(std::filesystem::exists(path) ? ReadFile(path) : "(none)");
    std::filesystem::remove(path);
  }
  return outcome;
}

struct PoolSetting {
  const char* threads;
  const char* chunk_bytes;
};

// A chunk is cut at the first line end past its size, and its text is taken
// a byte at a time when the size is 1: a boundary after every line, and a
// carriage return at the end of the text read so far before each line feed.
// Sizes of a few lines put boundaries at shifting places; 4096 and 70000
// are near and past the 63,500-byte input buffer; the default once; the
// largest settings once.
const PoolSetting kPools[] = {{"2", "1"},        {"7", "2"},     {"2", "3"},  {"7", "5"},
                              {"2", "7"},        {"7", "13"},    {"2", "29"}, {"7", "64"},
                              {"2", "4096"},     {"7", "70000"}, {"2", ""},   {"7", ""},
                              {"64", "67108864"}};

// Sizes that cut inside and around lines of hundreds of characters and one
// longer than the input buffer.
const PoolSetting kLongLinePools[] = {{"2", "1"},  {"7", "2"},     {"2", "3"}, {"7", "5"},
                                      {"2", "29"}, {"7", "70000"}, {"2", ""}};

// A few lines a file: every boundary with the smallest chunks.
const PoolSetting kTinyPools[] = {{"2", "1"}, {"7", "2"}, {"2", "3"}, {"2", ""}};

// Chunks of thousands of lines for a large file, whose lines are many
// cases of the same few kinds.
const PoolSetting kLargePools[] = {
    {"2", "64"}, {"7", "4096"}, {"2", "70000"}, {"2", ""}, {"7", ""}};

void ExpectSameAsSingleLoop(const TempDir& dir, const std::string& name,
                            const std::vector<std::string>& outputs, const char* why,
                            std::span<const PoolSetting> pools = kPools) {
  for (const char* form : {"/3", "/2", "/0"}) {
    SetPool("1", "");
    const Outcome single = Run(dir, {form, name}, outputs);
    for (const PoolSetting& pool : pools) {
      SetPool(pool.threads, pool.chunk_bytes);
      const Outcome pooled = Run(dir, {form, name}, outputs);
      const std::string setting = std::string(why) + " " + form + ", " + pool.threads +
                                  " threads, chunks of " + pool.chunk_bytes + " bytes";
      EXPECT_EQ(pooled.exit_code, single.exit_code) << setting;
      EXPECT_EQ(pooled.output, single.output) << setting;
      EXPECT_EQ(pooled.warnings, single.warnings) << setting;
      EXPECT_TRUE(pooled.files == single.files) << setting;
    }
  }
  unsetenv("GRIDPREP_THREADS");
  unsetenv("GRIDPREP_CHUNK_BYTES");
}

TEST(ChunkedConversion, BundledCoastlines) {
  TempDir dir;
  std::filesystem::copy_file(std::string(EXAMPLES_DIR) + "/WORLD-c.ZM1", dir / "WORLD.ZM1");
  ExpectSameAsSingleLoop(dir, "world.zm1", {"WORLD.ZM3", "WORLD.ZM2", "WORLD.ZM0"},
                         "world coastlines", kLargePools);
}

// Every way lines end and break, numbers that are no numbers, negative
// zeros for the bounding box, and data behind a Ctrl-Z.
TEST(ChunkedConversion, EdgeCaseLines) {
  TempDir dir;
  // 80 characters: the longitude runs to the end and is not ended.
  const std::string k80 = "1 " + std::string(77, '0') + "5";
  std::string raw = "-0 -0\r\n0 0\r\n1 2\r\n\r\n\r\n3 4\r\n \r\n\t5 6\r\n" + k80 + "\r\n" + k80 +
                    "99 9\r\n7 8\n9 10\r11 12\r\nabc def\r\n1e1 -.5\r\n 13 14\r\n";
  for (int i = 0; i < 300; ++i) {
    raw += std::to_string(i % 89) + "." + std::to_string(i) + " " + std::to_string(i - 150) +
           ((i % 17 == 0) ? "\r\n\r\n" : "\r\n");
  }
  WriteFile(dir / "EDGE.ZM1", raw + "15 16\r\n\x1a" + "17 18\r\n");
  ExpectSameAsSingleLoop(dir, "edge.zm1", {"EDGE.ZM3", "EDGE.ZM2", "EDGE.ZM0"}, "edge cases");
  // The last line without a line end, and a file that ends in a break line.
  WriteFile(dir / "TAIL.ZM1", raw + "19 20");
  ExpectSameAsSingleLoop(dir, "tail.zm1", {"TAIL.ZM3", "TAIL.ZM2", "TAIL.ZM0"}, "last line");
  WriteFile(dir / "TAIL.ZM1", raw + "\r\n");
  ExpectSameAsSingleLoop(dir, "tail.zm1", {"TAIL.ZM3", "TAIL.ZM2", "TAIL.ZM0"}, "break at end");
}

// Runs of break lines whose parity decides the next line's use, lone
// carriage returns as line ends (a boundary after one must not split it
// from a line feed that is not there), lines longer than a chunk and than
// the input buffer, and files of nothing but break lines.
TEST(ChunkedConversion, BreakRunsAndLongLines) {
  TempDir dir;
  // Longer than the line's 80 characters and than the small chunks; one
  // line below is longer than the input buffer.
  const std::string long_line = "12.5 7.25 " + std::string(300, 'x');
  const std::string raw = "1 2\r\n\r\n\r\n\r\n3 4\r 5 6\r\r7 8\n\n\r\n 9\r\n" + long_line + "\r\n" +
                          long_line + "\r" + long_line + "\n\r\n" + long_line + "\r\n 1 2" +
                          std::string(70000, ' ') + "\r\n10 11\r\n12 13\r\n";
  WriteFile(dir / "RUNS.ZM1", raw);
  ExpectSameAsSingleLoop(dir, "runs.zm1", {"RUNS.ZM3", "RUNS.ZM2", "RUNS.ZM0"}, "break runs",
                         kLongLinePools);
  WriteFile(dir / "RUNS.ZM1", raw + "\r");
  ExpectSameAsSingleLoop(dir, "runs.zm1", {"RUNS.ZM3", "RUNS.ZM2", "RUNS.ZM0"}, "lone CR at end",
                         kLongLinePools);
  for (const char* text : {"", "\r\n", "\r\n\r\n\r\n", " \n \n",
                           "\x1a"
                           "1 2\r\n",
                           "5 6"}) {
    WriteFile(dir / "ONLY.ZM1", text);
    ExpectSameAsSingleLoop(dir, "only.zm1", {"ONLY.ZM3", "ONLY.ZM2", "ONLY.ZM0"}, "tiny file",
                           kTinyPools);
  }
}

// Values stored as 0 are reported in file order up to the point that
// stops the run and none past it, though the pool has read further; a
// file with more of them than are listed one by one ends with their total.
TEST(ChunkedConversion, WarningsInFileOrderUpToTheStop) {
  TempDir dir;
  std::string raw = "1 2\r\nx 3\r\n4 5\r\n1e300 1e300\r\n7 y\r\nq q\r\n8 9\r\n";
  WriteFile(dir / "STOP.ZM1", raw);
  ExpectSameAsSingleLoop(dir, "stop.zm1", {"STOP.ZM3", "STOP.ZM2", "STOP.ZM0"}, "stop");
  for (int i = 0; i < 600; ++i) {
    if (i % 23 == 0) {
      raw += 'n';
      raw += std::to_string(i);
      raw += " 1\r\n";
    } else {
      raw += "2 3\r\n";
    }
  }
  WriteFile(dir / "MANY.ZM1", raw.substr(raw.find("7 y")) + "\r\n");
  ExpectSameAsSingleLoop(dir, "many.zm1", {"MANY.ZM3", "MANY.ZM2", "MANY.ZM0"}, "many warnings");
  SetPool("1", "");
  EXPECT_NE(RunGridprep(dir.path(), {"/2", "stop.zm1"}).error.find("line 2"), std::string::npos);
  unsetenv("GRIDPREP_THREADS");
}

// A list run whose middle file fails at its 300th point (past a progress
// counter): the files before it are complete, the failing one holds exactly
// the records before the point, the last is never made.
TEST(ChunkedConversion, ListRunWithARangeErrorInTheMiddle) {
  TempDir dir;
  std::string many;
  for (int i = 0; i < 299; ++i)
    many += std::to_string(i % 80) + ".25 " + std::to_string(i) + "\r\n";
  WriteFile(dir / "A.ZM1", "1 1\r\n2 2\r\n\r\n3 3\r\n");
  WriteFile(dir / "B.ZM1", many + "200 5\r\n6 6\r\n");
  WriteFile(dir / "C.ZM1", "4 4\r\n");
  WriteFile(dir / "RUN.LST", "a\r\nb\r\nc\r\n");
  ExpectSameAsSingleLoop(
      dir, "run.lst",
      {"A.ZM3", "A.ZM2", "A.ZM0", "B.ZM3", "B.ZM2", "B.ZM0", "C.ZM3", "C.ZM2", "C.ZM0"},
      "list run");
}

// The chunk buffers were sized from the settings: a 3-point file with 64
// threads of a million points each took 14 GB. They follow the points
// read. (The data limit keeps a relapse from taking the machine with it;
// AddressSanitizer's shadow memory would not run under it.)
TEST(ChunkedConversion, MemoryFollowsThePointsNotTheSettings) {
  TempDir dir;
  WriteFile(dir / "T.ZM1", "1 2\r\n3 4\r\n5 6\r\n");
  std::vector<std::string> environment = test_support::EnvironmentWithout("GRIDPREP_");
  environment.push_back("GRIDPREP_THREADS=64");
  environment.push_back("GRIDPREP_CHUNK_BYTES=67108864");
#if defined(__SANITIZE_ADDRESS__)
  const std::string limit = "";
#else
  const std::string limit = "ulimit -d 2097152 && ";
#endif
  const RunResult run =
      test_support::Run({.program = "/bin/sh",
                         .args = {"-c", limit + "exec \"$0\" /2 t.zm1", GRIDPREP_BIN},
                         .directory = dir.path(),
                         .environment = environment});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  rusage usage{};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 64 * 1024) << "kilobytes at most, of any run so far";
}

// Ctrl-C in the middle of a pooled run ends it at once with exit code 255,
// and the file holds whole records, each as the single loop writes it, behind
// the placeholder header: the state a single-loop run would leave.
TEST(ChunkedConversion, InterruptLeavesWholeRecordsInOrder) {
  TempDir dir;
  std::string raw;
  for (int i = 0; i < 400000; ++i) {
    raw += std::to_string(i % 170 - 85) + "." + std::to_string(i % 997) + " " +
           std::to_string(i % 359 - 179) + ".5\r\n";
  }
  WriteFile(dir / "BIG.ZM1", raw);
  SetPool("1", "");
  ASSERT_EQ(RunGridprep(dir.path(), {"/2", "big.zm1"}).exit_code, 0);
  const std::string complete = ReadFile(dir / "BIG.ZM2");
  std::filesystem::remove(dir / "BIG.ZM2");

  SetPool("2", "64");
  const test_support::Command command{
      .program = GRIDPREP_BIN, .args = {"/2", "big.zm1"}, .directory = dir.path()};
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  test_support::Process gridprep(command, null_fd, null_fd, STDERR_FILENO);
  close(null_fd);
  unsetenv("GRIDPREP_THREADS");
  unsetenv("GRIDPREP_CHUNK_BYTES");

  // Interrupt once records are reaching the file.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::optional<test_support::Ending> ending;
  while (std::chrono::steady_clock::now() < deadline) {
    ending = gridprep.TryWait();
    if (ending) break;
    std::error_code missing;
    const std::uintmax_t size = std::filesystem::file_size(dir / "BIG.ZM2", missing);
    if (!missing && size > 100000) break;
    usleep(1000);
  }
  if (!ending) {
    gridprep.Signal(SIGINT);
    ending = gridprep.Wait();
  }
  if (ending->signal == 0 && ending->exit_code == 0) {
    GTEST_SKIP() << "the run ended before the interrupt";
  }
  EXPECT_EQ(ending->signal, 0);
  EXPECT_EQ(ending->exit_code, 255);
  const std::string partial = ReadFile(dir / "BIG.ZM2");
  ASSERT_GE(partial.size(), 37u);
  EXPECT_EQ(partial.size() % 37, 0u);
  EXPECT_EQ(partial.substr(0, 37), std::string(1, '\xFF') + std::string(36, '\0'));
  EXPECT_TRUE(partial.compare(37, std::string::npos, complete, 37, partial.size() - 37) == 0);
}

}  // namespace
