// The time limit every started program has: a program that hangs is killed
// with its whole process group, so neither it nor what it started outlives
// the test.

#include "tests/support/Run.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

namespace {

using test_support::Command;
using test_support::TempDir;

// A shell that starts a sleeper in its own process group's background,
// writes the sleeper's number to PID and then hangs itself.
Command HangingShell(const TempDir& dir) {
  return Command{.program = "/bin/sh",
                 .args = {"-c", "sleep 600 & echo $! > PID; sleep 600"},
                 .directory = dir.path(),
                 .time_limit = 1};
}

bool StillRuns(const TempDir& dir) {
  const pid_t sleeper = std::stoi(test_support::ReadFile(dir / "PID"));
  // A killed child of the killed shell is reparented and reaped by init
  // (or a subreaper) soon after; give it a moment.
  for (int i = 0; i < 100; ++i) {
    if (kill(sleeper, 0) != 0) return false;
    usleep(20000);
  }
  return true;
}

TEST(TimeLimit, RunKillsTheProgramAndItsGroup) {
  TempDir dir;
  const auto start = std::chrono::steady_clock::now();
  const test_support::RunResult run = test_support::Run(HangingShell(dir));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(run.signal, SIGKILL);
  EXPECT_FALSE(StillRuns(dir)) << "the background sleeper outlived the time limit";
}

// A Process nobody reads or waits for is killed all the same.
TEST(TimeLimit, AStartedProcessIsKilledWhileTheTestIsBusyElsewhere) {
  TempDir dir;
  test_support::Process process(HangingShell(dir), STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO);
  sleep(3);
  EXPECT_TRUE(process.HasEnded());
  EXPECT_EQ(process.Wait().signal, SIGKILL);
  EXPECT_FALSE(StillRuns(dir)) << "the background sleeper outlived the time limit";
}

}  // namespace
