#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// A program to start and the world it starts in. Each run has a session of
// its own, so nothing the program does reaches the terminal of whoever runs
// the tests.
struct Command {
  // A name without a slash is looked up in the test's PATH.
  std::filesystem::path program{};
  std::vector<std::string> args{};    // after the program's own name
  std::filesystem::path directory{};  // working directory; empty: the test's own
  // "NAME=value" entries; without it the test's own environment.
  std::optional<std::vector<std::string>> environment{};
  // Standard input; without it /dev/null.
  std::optional<std::string> input{};
  bool merge_error = false;  // standard error into the standard output, in order
  // Standard output (and a merged standard error) into this existing file,
  // /dev/full say, instead of collected; empty: collected.
  std::filesystem::path output_file{};
  // The program's process group is killed (SIGKILL) when the program has
  // not ended after this many seconds; without it after kDefaultTimeLimit.
  // This holds for every program started here, by Run, Process or
  // TerminalRun, whatever the test is busy with, so a program that hangs
  // fails its test instead of outliving it.
  std::optional<double> time_limit{};
  // As user nobody when the tests run as root, who may read and write any
  // file. The program runs from a copy that nobody may reach.
  bool unprivileged = false;
};

// Seconds a started program may run when its Command sets no time limit.
inline constexpr double kDefaultTimeLimit = 120;

// The test's own environment without the entries whose names start with
// `prefix`.
std::vector<std::string> EnvironmentWithout(std::string_view prefix);

// How a program ended: its exit code, or 128 plus the number of the signal
// that ended it, as a shell reports it (`signal` tells the two apart).
struct Ending {
  int exit_code = -1;
  int signal = 0;
};

struct RunResult : Ending {
  std::string output;  // standard output (and error, when merged)
  std::string error;   // standard error when kept apart
};

// Runs `command` to its end, feeding its input and collecting its output.
// A program that cannot be started throws.
RunResult Run(const Command& command);

// A started program whose standard descriptors the caller chose. The
// descriptors stay the caller's. On `controlling_terminal` the input
// descriptor, a terminal, becomes the controlling terminal of its session.
// A program still running when the object goes is killed.
class Process {
 public:
  Process(const Command& command, int input_fd, int output_fd, int error_fd,
          bool controlling_terminal = false);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  void Signal(int signal_number) const;
  // Kills the program and everything else in its process group.
  void KillGroup() const;
  // True once the program has ended; its ending stays to be collected.
  bool HasEnded() const;
  // The ending, once there is one; waits only as long as asked.
  std::optional<Ending> TryWait();
  Ending Wait();

 private:
  // Collects the ending of a program that has ended or been killed.
  void Reap();

  pid_t pid_ = -1;
  std::optional<Ending> ending_;
};

// The size a pseudo terminal reports: cells, and pixels where a terminal
// that draws pictures says how large its cells are (0: not said).
struct TerminalSize {
  unsigned short rows = 24;
  unsigned short columns = 80;
  unsigned short width_pixels = 0;
  unsigned short height_pixels = 0;
};

// A program on a pseudo terminal of the given size that is its controlling
// terminal. The test reads what it writes there, types keys, sends signals,
// and compares the terminal's modes before and after.
class TerminalRun {
 public:
  explicit TerminalRun(const Command& command, TerminalSize size = {});
  ~TerminalRun();
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  // Reads output until it holds `text`; false after `seconds`.
  bool WaitFor(const std::string& text, double seconds = 20);
  void Type(const std::string& bytes);
  void Signal(int signal_number) const { process_->Signal(signal_number); }
  // Reads output for `seconds`; true when the program still runs after them.
  bool RunsFor(double seconds);
  // Reads the rest of the output and waits for the end; -1 on a time-out,
  // else the exit code as Ending gives it.
  int Finish(double seconds = 20);

  const std::string& output() const { return output_; }
  // The terminal's modes as the program found them and as it left them.
  bool ModesRestored() const;

 private:
  bool ReadSome(std::chrono::steady_clock::time_point end);

  int master_ = -1;
  int slave_ = -1;
  struct termios modes_before_ = {};
  std::optional<Process> process_;
  std::string output_;
};

}  // namespace test_support
