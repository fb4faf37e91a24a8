// Inputs that must not cost a file: directories, names that lead to another
// file, closed standard streams, termination signals, and lines whose values
// are no numbers.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "RunTool.h"

namespace {

namespace fs = std::filesystem;

const std::string kKept = "precious bytes\r\n";

struct DirectoryCase {
  std::string directory;
  std::vector<std::string> args;
  int exit_code;
  std::string output;  // after the banner
};

// A directory opens for reading on this system; it must be refused like a
// missing file, before any output file is created.
TEST(HostileInput, DirectoryAsInputIsRefusedBeforeAnyOutput) {
  const DirectoryCase kCases[] = {
      {"D.ZM1",
       {"d.zm1"},
       4,
       "        Converting D.ZM1 to .ZM2 format\rCannot open map file D.ZM1\r\n"},
      {"D.LST", {"/3", "d.lst"}, 3, "Cannot open list file D.LST\r\n"},
  };
  for (const DirectoryCase& c : kCases) {
    TempDir dir;
    fs::create_directory(dir / c.directory);
    WriteFile(dir / "D.ZM2", kKept);
    const RunResult run = RunGridprep(dir.path(), c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.directory;
    EXPECT_EQ(run.output, kBanner + c.output) << c.directory;
    EXPECT_EQ(ReadFile(dir / "D.ZM2"), kKept) << c.directory;
  }
}

// The system stops a name at its NUL byte: EUROPE<NUL>.ZM1 would open EUROPE
// and replace it with a ZM2 file.
TEST(HostileInput, NameWithNulCannotBeOpened) {
  TempDir dir;
  WriteFile(dir / "EUROPE", kKept);
  WriteFile(dir / "EUROPE.ZM1", "1 2\r\n");
  WriteFile(dir / "RUN.LST", std::string("europe\0.zm1\r\n", 13));
  const RunResult run = RunGridprep(dir.path(), {"run.lst"});
  EXPECT_EQ(run.exit_code, 4);
  EXPECT_EQ(run.output, kBanner + "Converting files in RUN.LST to .ZM2 format\r\n" +
                            std::string("        Processing EUROPE\0.ZM1\r", 31) +
                            std::string("Cannot open map file EUROPE\0.ZM1\r\n", 34));
  EXPECT_EQ(ReadFile(dir / "EUROPE"), kKept);
  EXPECT_FALSE(fs::exists(dir / "EUROPE.ZM2"));
}

// Two names for one file: the output would truncate what is being read.
TEST(HostileInput, OutputThatIsAnInputIsRefused) {
  const std::string raw = "1 2\r\n3 4\r\n";
  const std::string cut(252, 'A');  // + ".ZM1" and + ".ZM2" both cut to 255: AAA...A.ZM
  struct Case {
    std::string why;
    std::vector<std::string> args;
    std::string list;
    std::string message;
  };
  const Case kCases[] = {
      {"symbolic link", {"k.zm1"}, "", "Output file K.ZM2 is the input file K.ZM1"},
      {"hard link", {"/3", "k.zm1"}, "", "Output file K.ZM3 is the input file K.ZM1"},
      {"the list file", {"/0", "run.lst"}, "k\r\n", "Output file K.ZM0 is the input file RUN.LST"},
      {"name cut by the capacity",
       {"run.lst"},
       cut + "\r\n",
       "Output file " + cut + ".ZM is the input file " + cut + ".ZM"},
  };
  for (const Case& c : kCases) {
    TempDir dir;
    WriteFile(dir / "K.ZM1", raw);
    WriteFile(dir / (cut + ".ZM"), raw);
    if (!c.list.empty()) WriteFile(dir / "RUN.LST", c.list);
    if (c.why == "symbolic link") fs::create_symlink("K.ZM1", dir / "K.ZM2");
    if (c.why == "hard link") fs::create_hard_link(dir / "K.ZM1", dir / "K.ZM3");
    if (c.why == "the list file") fs::create_symlink("RUN.LST", dir / "K.ZM0");
    const RunResult run = RunGridprep(dir.path(), c.args);
    EXPECT_EQ(run.exit_code, 4) << c.why;
    const std::string line = c.message.substr(0, 255) + "\r\n";
    ASSERT_GE(run.output.size(), line.size()) << c.why;
    EXPECT_EQ(run.output.substr(run.output.size() - line.size()), line) << c.why;
    EXPECT_EQ(ReadFile(dir / "K.ZM1"), raw) << c.why;
    EXPECT_EQ(ReadFile(dir / (cut + ".ZM")), raw) << c.why;
    if (!c.list.empty()) {
      EXPECT_EQ(ReadFile(dir / "RUN.LST"), c.list) << c.why;
    }
  }
}

// With standard output closed, the output file would take descriptor 1 and
// the console text would land in it. The banner write fails instead.
TEST(HostileInput, ClosedStandardOutputStopsAtTheBanner) {
  TempDir dir;
  WriteFile(dir / "K.ZM1", "1 2\r\n");
  const std::string command =
      "cd '" + dir.path().string() + "' && " + GRIDPREP_BIN + " /3 k.zm1 <&- >&-";
  const int status = std::system(command.c_str());
  EXPECT_EQ(WEXITSTATUS(status), 6);
  EXPECT_FALSE(fs::exists(dir / "K.ZM3"));
}

// True once the process sleeps, which here means: blocked reading the FIFO.
bool Sleeping(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close_paren = stat.rfind(')');
  return close_paren != std::string::npos && stat.size() > close_paren + 2 &&
         stat[close_paren + 2] == 'S';
}

// Starts gridprep on a FIFO as its raw file, feeds it `lines` point lines,
// waits until it has read them all and blocks for more, then sends `signal`.
// Returns the signal that ended it, or 1000 + its exit code.
int ConvertUntilSignal(const TempDir& dir, int lines, int signal_number) {
  const fs::path fifo = dir / "BIG.ZM1";
  if (mkfifo(fifo.c_str(), 0600) != 0) return -1;
  test_support::Command command{
      .program = GRIDPREP_BIN, .args = {"big.zm1"}, .directory = dir.path()};
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  test_support::Process gridprep(command, null_fd, null_fd, STDERR_FILENO);
  close(null_fd);
  const pid_t pid = gridprep.pid();
  const int writer = open(fifo.c_str(), O_WRONLY);
  std::string text;
  for (int i = 0; i < lines; ++i) text += "45.5 10.25\r\n";
  if (write(writer, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return -1;
  for (int waited = 0; waited < 10000; ++waited) {
    int unread = 0;
    if (ioctl(writer, FIONREAD, &unread) == 0 && unread == 0 && Sleeping(pid)) break;
    usleep(1000);
  }
  gridprep.Signal(signal_number);
  const test_support::Ending ending = gridprep.Wait();
  close(writer);
  return ending.signal != 0 ? ending.signal : 1000 + ending.exit_code;
}

// The records finished before the signal are on disk, behind the placeholder
// header, and the shell sees the process killed by the signal. The last line
// read waits for the end of the file to tell whether it is a point.
// The single loop converts each line as it comes; the threaded one holds a
// chunk of lines until it is full, so only the single loop has every line
// before the stall on disk.
TEST(HostileInput, TerminationSignalsKeepFinishedRecords) {
  setenv("GRIDPREP_THREADS", "1", 1);
  constexpr std::size_t kRecord = 37;
  constexpr int kLines = 2048;  // 75 KiB of records: the last 10 KiB still buffered
  TempDir reference;
  std::string raw;
  for (int i = 0; i < kLines; ++i) raw += "45.5 10.25\r\n";
  WriteFile(reference / "REF.ZM1", raw);
  ASSERT_EQ(RunGridprep(reference.path(), {"ref.zm1"}).exit_code, 0);
  const std::string whole = ReadFile(reference / "REF.ZM2");
  for (int signal_number : {SIGTERM, SIGHUP}) {
    TempDir dir;
    EXPECT_EQ(ConvertUntilSignal(dir, kLines, signal_number), signal_number);
    const std::string bytes = ReadFile(dir / "BIG.ZM2");
    ASSERT_EQ(bytes.size(), kLines * kRecord) << signal_number;
    EXPECT_EQ(bytes.substr(0, kRecord), "\xFF" + std::string(kRecord - 1, '\0'));
    EXPECT_EQ(bytes.substr(kRecord), whole.substr(kRecord, bytes.size() - kRecord));
  }
}

// A value that is no number is stored as 0, as always; standard error says
// where, by the line of the file, not by the point counter.
TEST(HostileInput, ValuesStoredAsZeroAreReported) {
  TempDir dir;
  WriteFile(dir / "K.ZM1",
            "45 10\r\n45 abc\r\n45,5 10\r\n45.5\t10\r\n1  2\r\n\r\n\r\n47.37 8.54 Zurich\r\n");
  const RunResult run = RunGridprep(dir.path(), {"/3", "k.zm1"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, kBanner + "        Converting K.ZM1 to .ZM3 format\r7\r\r\n");
  EXPECT_EQ(run.error,
            "Warning: K.ZM1 line 2: \"45 abc\": longitude is not a number, stored as 0\n"
            "Warning: K.ZM1 line 3: \"45,5 10\": latitude is not a number, stored as 0\n"
            "Warning: K.ZM1 line 4: \"45.5\t10\": latitude and longitude are not numbers, "
            "stored as 0\n"
            "Warning: K.ZM1 line 5: \"1  2\": longitude is not a number, stored as 0\n"
            "Warning: K.ZM1 line 7: \"\": latitude and longitude are not numbers, stored as 0\n");

  // Ten warnings per file at most, then the total; each file of a list counts
  // on its own.
  std::string many;
  for (int i = 0; i < 12; ++i) many += "x 1\r\n";
  WriteFile(dir / "MANY.ZM1", many);
  WriteFile(dir / "RUN.LST", "many\r\nk\r\n");
  const RunResult list_run = RunGridprep(dir.path(), {"run.lst"});
  EXPECT_EQ(list_run.exit_code, 0);
  std::string expected;
  for (int line = 1; line <= 10; ++line) {
    expected += "Warning: MANY.ZM1 line " + std::to_string(line) +
                ": \"x 1\": latitude is not a number, stored as 0\n";
  }
  expected += "Warning: MANY.ZM1: 12 lines in all with a value stored as 0\n";
  EXPECT_EQ(list_run.error.substr(0, expected.size()), expected);
  EXPECT_EQ(list_run.error.substr(expected.size()).rfind("Warning: K.ZM1 line 2: ", 0), 0u);
}

}  // namespace
