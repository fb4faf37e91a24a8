/*
 * Runs the probe program as a child and checks what it leaves behind: the exit code and
 * runtime-error line of a stop, the console bytes, when buffered console output reaches a terminal
 * or a file, and the bytes of record files after stops, seeks, an interrupt, a full disk and
 * failed creates. RunProbe collects a run's exit code and output. RunStatementProbe instead holds
 * the child between two output statements through a pipe handshake, so a test can look at the
 * destination mid-run.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Run.h"
#include "tests/support/TempDir.h"

namespace {

using test_support::ReadFile;
using test_support::RunResult;
using test_support::TempDir;
using test_support::WriteFile;

RunResult RunProbe(const std::vector<std::string>& args) {
  return test_support::Run({.program = PROBE_BIN, .args = args});
}

// "Runtime error NNN at SSSS:OOOO." with upper-case hexadecimal digits.
bool IsErrorLine(const std::string& line, int number) {
  // The prefix ends with the number in three digits, so 2 gives "Runtime error 002 at "; twelve
  // characters must follow: SSSS:OOOO, then a full stop, carriage return and line feed.
  char head[32];
  std::snprintf(head, sizeof head, "Runtime error %03d at ", number);
  const std::string prefix = head;
  if (line.size() != prefix.size() + 12 || line.compare(0, prefix.size(), prefix) != 0)
    return false;
  const std::string location = line.substr(prefix.size());
  for (std::size_t i = 0; i < 9; ++i) {
    const char c = location[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    // Index 4 must be the colon; the other eight are upper-case hexadecimal digits.
    if (i == 4 ? c != ':' : !hex) return false;
  }
  return location.substr(9) == ".\r\n";
}

TEST(ErrorStop, WritesTheErrorLineAndExitsWithTheNumber) {
  for (int number : {2, 101, 203}) {
    const RunResult run = RunProbe({"error", std::to_string(number)});
    EXPECT_EQ(run.exit_code, number);
    // rfind at position 0 tests for a prefix; the error line is checked after the seven bytes of
    // "partial".
    ASSERT_EQ(run.output.rfind("partial", 0), 0u) << "pending output comes first";
    EXPECT_TRUE(IsErrorLine(run.output.substr(7), number)) << run.output;
  }
}

TEST(Console, WritersFormatAndEndLinesWithCrLf) {
  const RunResult run = RunProbe({"console"});
  EXPECT_EQ(run.exit_code, 0);
  std::string counters;
  for (int i = 0; i < 100; ++i) counters += std::to_string(i * 256) + "\r";
  // "ab" padded to width 4, "c" at width 0 and -5 at width 3 give "  abc -5"; each counter ends
  // with a bare carriage return; -90.00000 is padded to width 15 by six spaces.
  EXPECT_EQ(run.output, "  abc -5\r\n" + counters + "      -90.00000\r\n");
}

// Runs "probe statement" with standard output on `stdout_fd`, waits until it
// has ended its first output statement, and returns what `peek` sees then.
template <typename Peek>
std::string RunStatementProbe(int stdout_fd, Peek peek) {
  int to_child[2], from_child[2];
  if (pipe2(to_child, O_CLOEXEC) != 0) return "pipe failed";
  if (pipe2(from_child, O_CLOEXEC) != 0) return "pipe failed";
  test_support::Process probe({.program = PROBE_BIN, .args = {"statement"}}, to_child[0], stdout_fd,
                              from_child[1]);
  // The parent closes its copies of the child's ends, so the read below returns at end of file if
  // the child exits without writing ready.
  close(to_child[0]);
  close(from_child[1]);
  char ready[6];
  (void)!read(from_child[0], ready, sizeof ready);
  // The child is now blocked reading standard input, after ending the statement that wrote A and
  // before writing B.
  const std::string seen = peek();
  (void)!write(to_child[1], "x", 1);
  probe.Wait();
  close(to_child[1]);
  close(from_child[0]);
  return seen;
}

TEST(Console, DeviceGetsEachStatementAtItsEnd) {
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string seen = RunStatementProbe(slave, [&] {
    pollfd p{master, POLLIN, 0};
    // Waits up to five seconds; an empty result means nothing reached the terminal.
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
  const int fd = open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const std::string seen = RunStatementProbe(fd, [&] { return ReadFile(dir / "out"); });
  close(fd);
  // Nothing reached the file mid-run; everything arrives at the stop.
  EXPECT_EQ(seen, "");
  EXPECT_EQ(ReadFile(dir / "out"), "AB\r\n");
}

TEST(RecordFile, StopsWriteOutBufferedRecords) {
  TempDir dir;
  for (int code : {0, 5}) {
    const RunResult run =
        RunProbe({"records", (dir / "r.bin").string(), "5000", "4", std::to_string(code)});
    EXPECT_EQ(run.exit_code, code);
    const std::string bytes = ReadFile(dir / "r.bin");
    ASSERT_EQ(bytes.size(), 5001u * 4);
    EXPECT_EQ(bytes.substr(0, 4), "\xFE\xFE\xFE\xFE") << "the seek back wrote over record 0";
    EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\x01'));
    EXPECT_EQ(bytes.substr(4999 * 4, 4), std::string(4, static_cast<char>(4999 & 0xFF)));
    EXPECT_EQ(bytes.substr(5000 * 4, 4), "\xFE\xFE\xFE\xFE");
  }
}

// The buffer holds 32 KiB. A record that does not fit in what is left of it
// sends the buffer out first and starts the next one; a seek sends out
// what is buffered before it moves. Every byte must land where its record
// says, whichever of the three paths wrote it.
TEST(RecordFile, RecordsAcrossTheBufferEndAndSeeksBackOverBufferedData) {
  struct Case {
    std::size_t size;
    int count;
    int back;  // record over-written after the seek back
    const char* why;
  };
  const Case kCases[] = {
      {7, 5000, 4681, "record 4681 (bytes 32767-32773) straddles the end; it is still buffered"},
      {7, 5000, 4999, "the last record, still buffered"},
      {7, 5000, 0, "a record written out long before"},
      {10000, 7, 5, "record 3 (bytes 30000-39999) straddles the end"},
      {32767, 3, 1, "one record fills a buffer but for one byte"},
      {32768, 3, 1, "a record as large as the buffer goes straight to the file"},
      {40000, 3, 2, "and so does a larger one"},
  };
  TempDir dir;
  for (const Case& c : kCases) {
    const RunResult run = RunProbe({"straddle", (dir / "r.bin").string(), std::to_string(c.size),
                                    std::to_string(c.count), std::to_string(c.back)});
    EXPECT_EQ(run.exit_code, 0) << c.why << ": " << run.output;
    std::string expected;
    for (int i = 0; i < c.count; ++i) {
      for (std::size_t j = 0; j < c.size; ++j) {
        expected.push_back(static_cast<char>((static_cast<std::size_t>(i) * 131 + j) & 0xFF));
      }
    }
    // The expected file: record back replaced by 0xFE bytes, then one 0xFD record after the last.
    expected.replace(static_cast<std::size_t>(c.back) * c.size, c.size, c.size, '\xFE');
    expected.append(c.size, '\xFD');
    const std::string bytes = ReadFile(dir / "r.bin");
    ASSERT_EQ(bytes.size(), expected.size()) << c.why;
    // The first position where the file and the expectation differ, reported as a byte offset.
    const auto [at, _] = std::mismatch(bytes.begin(), bytes.end(), expected.begin());
    EXPECT_EQ(at, bytes.end()) << c.why << ": first wrong byte at " << (at - bytes.begin());
  }
}

TEST(RecordFile, InterruptEndsWith255AndKeepsWhatWasWritten) {
  TempDir dir;
  const RunResult run = RunProbe({"interrupt", (dir / "r.bin").string()});
  // SIGINT stops the probe with exit code 255 and no output, yet the ten 25-byte records already
  // written, 250 bytes, are in the file.
  EXPECT_EQ(run.exit_code, 255);
  EXPECT_EQ(run.output, "") << "no message";
  EXPECT_EQ(ReadFile(dir / "r.bin").size(), 250u);
}

TEST(RecordFile, FullDiskIsError101AtTheLatestWhenTheBufferIsWritten) {
  {
    // Writes to /dev/full fail with ENOSPC; the ten small records are still buffered when the stop
    // writes them, so the failure surfaces there as error 101.
    const RunResult run = RunProbe({"records", "/dev/full", "10", "4", "0"});
    EXPECT_EQ(run.exit_code, 101) << "a buffered write that fails at the stop is no success";
    EXPECT_NE(run.output.find("Runtime error 101 at "), std::string::npos) << run.output;
  }
  {
    const RunResult run = RunProbe({"close-result", "/dev/full"});
    // The first close writes out the buffer and fails with 101; closing again gives 103.
    EXPECT_EQ(run.output, "101\r\n103\r\n") << "closing flushes; a closed file records 103";
  }
  {
    const RunResult run = RunProbe({"big-record", "/dev/full"});
    EXPECT_EQ(run.output, "101\r\n");
  }
}

TEST(RecordFile, CreateFailuresGiveDosNumbers) {
  TempDir dir;
  // A missing directory gives 3 and a path naming a directory gives 5.
  EXPECT_EQ(RunProbe({"create", (dir / "nodir/x.bin").string()}).output, "3\r\n");
  EXPECT_EQ(RunProbe({"create", dir.path().string()}).output, "5\r\n")
      << "a directory of that name";
  WriteFile(dir / "trig2.bin", "old contents");
  // Creating TRIG2.BIN with trig2.bin present succeeds and empties the existing file, so names are
  // matched without regard to case.
  EXPECT_EQ(RunProbe({"create", (dir / "TRIG2.BIN").string()}).output, "0\r\n");
  EXPECT_EQ(ReadFile(dir / "trig2.bin"), "") << "the case-variant was replaced";
}

}  // namespace
