#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TempDir.h"

namespace {

struct ProbeRun {
  int exit_code;
  std::string out;
};

ProbeRun RunProbe(const std::string& args) {
  TempDir scratch;
  const std::string out = scratch / "out";
  const int status = std::system((std::string(PROBE_BIN) + " " + args + " > " + out).c_str());
  return ProbeRun{WEXITSTATUS(status), scratch.Read("out")};
}

// "Runtime error NNN at SSSS:OOOO." with upper-case hexadecimal digits.
bool IsErrorLine(const std::string& line, int number) {
  char head[32];
  std::snprintf(head, sizeof head, "Runtime error %03d at ", number);
  const std::string prefix = head;
  if (line.size() != prefix.size() + 12 || line.compare(0, prefix.size(), prefix) != 0)
    return false;
  const std::string location = line.substr(prefix.size());
  for (std::size_t i = 0; i < 9; ++i) {
    const char c = location[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    if (i == 4 ? c != ':' : !hex) return false;
  }
  return location.substr(9) == ".\r\n";
}

TEST(ErrorStop, WritesTheErrorLineAndExitsWithTheNumber) {
  for (int number : {2, 101, 203}) {
    const ProbeRun run = RunProbe("error " + std::to_string(number));
    EXPECT_EQ(run.exit_code, number);
    ASSERT_EQ(run.out.rfind("partial", 0), 0u) << "pending output comes first";
    EXPECT_TRUE(IsErrorLine(run.out.substr(7), number)) << run.out;
  }
}

TEST(Console, WritersFormatAndEndLinesWithCrLf) {
  const ProbeRun run = RunProbe("console");
  EXPECT_EQ(run.exit_code, 0);
  std::string counters;
  for (int i = 0; i < 100; ++i) counters += std::to_string(i * 256) + "\r";
  EXPECT_EQ(run.out, "  abc -5\r\n" + counters + "      -90.00000\r\n");
}

// Runs "probe statement" with standard output on `stdout_fd`, waits until it
// has ended its first output statement, and returns what `peek` sees then.
template <typename Peek>
std::string RunStatementProbe(int stdout_fd, Peek peek) {
  int to_child[2], from_child[2];
  if (pipe(to_child) != 0 || pipe(from_child) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(to_child[0], 0);
    dup2(stdout_fd, 1);
    dup2(from_child[1], 2);
    execl(PROBE_BIN, PROBE_BIN, "statement", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(to_child[0]);
  close(from_child[1]);
  char ready[6];
  (void)!read(from_child[0], ready, sizeof ready);
  const std::string seen = peek();
  (void)!write(to_child[1], "x", 1);
  int status = 0;
  waitpid(pid, &status, 0);
  close(to_child[1]);
  close(from_child[0]);
  return seen;
}

TEST(Console, DeviceGetsEachStatementAtItsEnd) {
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string seen = RunStatementProbe(slave, [&] {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) return std::string();
    char buf[16];
    const ssize_t n = read(master, buf, sizeof buf);
    return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
  });
  EXPECT_EQ(seen, "A");
  close(master);
  close(slave);
}

TEST(Console, RedirectedOutputWaitsForAFullBufferOrTheEnd) {
  TempDir dir;
  const int fd = open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string seen = RunStatementProbe(fd, [&] { return dir.Read("out"); });
  close(fd);
  EXPECT_EQ(seen, "");
  EXPECT_EQ(dir.Read("out"), "AB\r\n");
}

TEST(RecordFile, StopsWriteOutBufferedRecords) {
  TempDir dir;
  for (int code : {0, 5}) {
    const ProbeRun run = RunProbe("records " + (dir / "r.bin") + " 5000 4 " + std::to_string(code));
    EXPECT_EQ(run.exit_code, code);
    const std::string bytes = dir.Read("r.bin");
    ASSERT_EQ(bytes.size(), 5001u * 4);
    EXPECT_EQ(bytes.substr(0, 4), "\xFE\xFE\xFE\xFE") << "the seek back wrote over record 0";
    EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\x01'));
    EXPECT_EQ(bytes.substr(4999 * 4, 4), std::string(4, static_cast<char>(4999 & 0xFF)));
    EXPECT_EQ(bytes.substr(5000 * 4, 4), "\xFE\xFE\xFE\xFE");
  }
}

TEST(RecordFile, InterruptEndsWith255AndKeepsWhatWasWritten) {
  TempDir dir;
  const ProbeRun run = RunProbe("interrupt " + (dir / "r.bin"));
  EXPECT_EQ(run.exit_code, 255);
  EXPECT_EQ(run.out, "") << "no message";
  EXPECT_EQ(dir.Read("r.bin").size(), 250u);
}

TEST(RecordFile, FullDiskIsError101AtTheLatestWhenTheBufferIsWritten) {
  {
    const ProbeRun run = RunProbe("records /dev/full 10 4 0");
    EXPECT_EQ(run.exit_code, 101) << "a buffered write that fails at the stop is no success";
    EXPECT_NE(run.out.find("Runtime error 101 at "), std::string::npos) << run.out;
  }
  {
    const ProbeRun run = RunProbe("close-result /dev/full");
    EXPECT_EQ(run.out, "101\r\n103\r\n") << "closing flushes; a closed file records 103";
  }
  {
    const ProbeRun run = RunProbe("big-record /dev/full");
    EXPECT_EQ(run.out, "101\r\n");
  }
}

TEST(RecordFile, CreateFailuresGiveDosNumbers) {
  TempDir dir;
  EXPECT_EQ(RunProbe("create " + (dir / "nodir/x.bin")).out, "3\r\n");
  EXPECT_EQ(RunProbe("create " + dir.Path()).out, "5\r\n") << "a directory of that name";
  dir.Write("trig2.bin", "old contents");
  EXPECT_EQ(RunProbe("create " + (dir / "TRIG2.BIN")).out, "0\r\n");
  EXPECT_EQ(dir.Read("trig2.bin"), "") << "the case-variant was replaced";
}

}  // namespace
