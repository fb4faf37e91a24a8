#include "tests/support/Run.h"

#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "tests/support/TempDir.h"

extern char** environ;

namespace test_support {

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

// A descriptor closed when it goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd(Fd&& other) noexcept : fd_(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = other.Release();
    }
    return *this;
  }
  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read_end;
  Fd write_end;
};

Pipe MakePipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe: " + std::string(strerror(errno)));
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

Ending EndingOf(int status) {
  if (WIFSIGNALED(status)) return Ending{128 + WTERMSIG(status), WTERMSIG(status)};
  return Ending{WEXITSTATUS(status), 0};
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// What the child reports through its status pipe when it cannot start the
// program; nothing arrives when the program runs.
struct StartFailure {
  int step;
  int error;
};

const char* const kSteps[] = {
    "session", "controlling terminal", "descriptors", "directory", "user nobody",
    "program", "parent death signal"};

// Everything the child needs, prepared before the fork: after it only
// async-signal-safe calls are made.
struct ChildPlan {
  pid_t parent;
  const char* program;
  char** argv;
  char** envp;
  const char* directory;  // nullptr: stay
  int fds[3];
  bool controlling_terminal;
  bool drop_privileges;
};

[[noreturn]] void Fail(int report_fd, int step) {
  const StartFailure failure{step, errno};
  (void)!write(report_fd, &failure, sizeof failure);
  _exit(127);
}

[[noreturn]] void StartChild(const ChildPlan& plan, int report_fd) {
  // Ignored signals stay ignored across exec; the program gets the defaults
  // and an empty mask whatever the test process set.
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (signal_number != SIGKILL && signal_number != SIGSTOP) {
      sigaction(signal_number, &default_action, nullptr);
    }
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  if (setsid() < 0) Fail(report_fd, 0);
  if (plan.controlling_terminal && ioctl(plan.fds[0], TIOCSCTTY, 0) != 0) Fail(report_fd, 1);
  // Copies above the standard three first, so a caller's descriptor that is
  // itself 0, 1 or 2 is not overwritten before it is used.
  int high[3];
  for (int i = 0; i < 3; ++i) {
    high[i] = fcntl(plan.fds[i], F_DUPFD_CLOEXEC, 10);
    if (high[i] < 0) Fail(report_fd, 2);
  }
  for (int i = 0; i < 3; ++i) {
    if (dup2(high[i], i) < 0) Fail(report_fd, 2);
  }
  // Only the standard three reach the program.
  close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  if (plan.directory != nullptr && chdir(plan.directory) != 0) Fail(report_fd, 3);
  if (plan.drop_privileges) {
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
      Fail(report_fd, 4);
    }
  }
  // A test killed from outside (a time-out of the test runner) takes its
  // programs with it. Set after the change of user, which clears it.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != plan.parent) Fail(report_fd, 6);
  execve(plan.program, plan.argv, plan.envp);
  Fail(report_fd, 5);
}

// A copy of `program` in a directory user nobody may enter: the build tree
// may lie where nobody cannot reach (a checkout under /root, say).
fs::path CopyForNobody(const fs::path& program, const TempDir& dir) {
  const auto open_to_all = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(dir.path(), open_to_all);
  const fs::path copy = dir / program.filename().string();
  fs::copy_file(program, copy);
  fs::permissions(copy, open_to_all);
  return copy;
}

// A test process that writes a program's input must outlive a program that
// stops reading it.
void IgnoreBrokenPipes() {
  static const bool ignored = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)ignored;
}

// `program` as execve wants it: a bare name is looked up in PATH, as a
// shell would.
fs::path ProgramPath(const fs::path& program) {
  if (program.string().find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/bin:/bin";
  for (;;) {
    const std::size_t colon = dirs.find(':');
    const fs::path candidate = fs::path(dirs.substr(0, colon)) / program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) return program;
    dirs.remove_prefix(colon + 1);
  }
}

// The programs started here and the time each must end by. A thread of
// its own kills the process group of a program whose time has come, so the
// limit holds even while the test blocks elsewhere. A group is forgotten
// before its leader is reaped: until then its number cannot be reused, so
// the watchdog never kills a stranger.
class Watchdog {
 public:
  static Watchdog& Instance() {
    static Watchdog* const watchdog = new Watchdog;  // outlives every test, never joined
    return *watchdog;
  }

  void Watch(pid_t group, double seconds, const std::string& program) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds));
    const std::lock_guard lock(mutex_);
    watched_[group] = Watched{deadline, seconds, program};
    changed_.notify_one();
  }

  void Forget(pid_t group) {
    const std::lock_guard lock(mutex_);
    watched_.erase(group);
  }

 private:
  struct Watched {
    std::chrono::steady_clock::time_point deadline;
    double seconds;
    std::string program;
  };

  Watchdog() {
    std::thread([this] { Patrol(); }).detach();
  }

  void Patrol() {
    std::unique_lock lock(mutex_);
    for (;;) {
      auto next = std::chrono::steady_clock::time_point::max();
      for (auto it = watched_.begin(); it != watched_.end();) {
        if (it->second.deadline <= std::chrono::steady_clock::now()) {
          KillGroup(it->first, it->second);
          it = watched_.erase(it);
        } else {
          next = std::min(next, it->second.deadline);
          ++it;
        }
      }
      if (next == std::chrono::steady_clock::time_point::max()) {
        changed_.wait(lock);
      } else {
        changed_.wait_until(lock, next);
      }
    }
  }

  static void KillGroup(pid_t group, const Watched& watched) {
    std::fprintf(stderr, "test support: %s (process group %d) killed after %g seconds\n",
                 watched.program.c_str(), static_cast<int>(group), watched.seconds);
    kill(-group, SIGKILL);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<pid_t, Watched> watched_;
};

std::vector<std::string> OwnEnvironment() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
  return entries;
}

}  // namespace

std::vector<std::string> EnvironmentWithout(std::string_view prefix) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!std::string_view(*entry).starts_with(prefix)) entries.emplace_back(*entry);
  }
  return entries;
}

Process::Process(const Command& command, int input_fd, int output_fd, int error_fd,
                 bool controlling_terminal) {
  const bool drop_privileges = command.unprivileged && geteuid() == 0;
  std::optional<TempDir> copy_dir;
  fs::path program = ProgramPath(command.program);
  if (drop_privileges) program = CopyForNobody(program, copy_dir.emplace());

  std::vector<std::string> words{program.string()};
  words.insert(words.end(), command.args.begin(), command.args.end());
  std::vector<std::string> environment =
      command.environment ? *command.environment : OwnEnvironment();
  std::vector<char*> argv = Pointers(words);
  std::vector<char*> envp = Pointers(environment);
  const std::string directory = command.directory.string();
  const ChildPlan plan{getpid(),
                       words[0].c_str(),
                       argv.data(),
                       envp.data(),
                       directory.empty() ? nullptr : directory.c_str(),
                       {input_fd, output_fd, error_fd},
                       controlling_terminal,
                       drop_privileges};

  Pipe status = MakePipe();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork: " + std::string(strerror(errno)));
  if (pid_ == 0) StartChild(plan, status.write_end.get());
  status.write_end.Close();
  StartFailure failure{};
  ssize_t n;
  do {
    n = read(status.read_end.get(), &failure, sizeof failure);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof failure)) {
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    throw std::runtime_error("cannot start " + command.program.string() + " (" +
                             kSteps[failure.step] + "): " + strerror(failure.error));
  }
  // The program leads a session, so its process group has its number.
  Watchdog::Instance().Watch(pid_, command.time_limit.value_or(kDefaultTimeLimit),
                             command.program.string());
}

Process::~Process() {
  if (pid_ > 0 && !ending_) {
    kill(-pid_, SIGKILL);
    Reap();
  }
}

void Process::Reap() {
  Watchdog::Instance().Forget(pid_);
  int status = 0;
  pid_t done;
  do {
    done = waitpid(pid_, &status, 0);
  } while (done < 0 && errno == EINTR);
  // Not ours to collect (cannot happen for a child we started): no ending.
  ending_ = done == pid_ ? EndingOf(status) : Ending{};
}

void Process::Signal(int signal_number) const {
  if (pid_ > 0 && !ending_) kill(pid_, signal_number);
}

void Process::KillGroup() const {
  if (pid_ > 0 && !ending_) kill(-pid_, SIGKILL);
}

bool Process::HasEnded() const {
  if (ending_) return true;
  siginfo_t info = {};
  return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid_;
}

std::optional<Ending> Process::TryWait() {
  if (!ending_ && HasEnded()) Reap();
  return ending_;
}

Ending Process::Wait() {
  while (!ending_) {
    // Waits without reaping, so the watchdog forgets the group first.
    siginfo_t info = {};
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) == 0) {
      Reap();
    } else if (errno != EINTR) {
      throw std::runtime_error("waitid: " + std::string(strerror(errno)));
    }
  }
  return *ending_;
}

RunResult Run(const Command& command) {
  IgnoreBrokenPipes();
  Pipe output = MakePipe();
  Pipe error = MakePipe();
  Pipe input = MakePipe();
  Fd no_input;
  if (!command.input) {
    no_input = Fd(open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!no_input.open()) throw std::runtime_error("/dev/null: " + std::string(strerror(errno)));
  }
  Fd output_file;
  if (!command.output_file.empty()) {
    output_file = Fd(open(command.output_file.c_str(), O_WRONLY | O_CLOEXEC));
    if (!output_file.open()) {
      throw std::runtime_error(command.output_file.string() + ": " + strerror(errno));
    }
  }
  const int output_fd = output_file.open() ? output_file.get() : output.write_end.get();
  Process process(command, command.input ? input.read_end.get() : no_input.get(), output_fd,
                  command.merge_error ? output_fd : error.write_end.get());
  output.write_end.Close();
  error.write_end.Close();
  input.read_end.Close();
  no_input.Close();
  output_file.Close();
  // The watchdog would end the program too, but its pipes may be held by
  // programs it started in other groups: Run stops reading at the limit.
  const auto deadline =
      std::chrono::steady_clock::now() +
      std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::duration<double>(command.time_limit.value_or(kDefaultTimeLimit)));

  RunResult result;
  std::string_view pending = command.input ? std::string_view(*command.input) : "";
  if (pending.empty()) input.write_end.Close();
  struct Source {
    Fd* fd;
    std::string* text;
  };
  const Source sources[] = {{&output.read_end, &result.output}, {&error.read_end, &result.error}};
  while (output.read_end.open() || error.read_end.open() || input.write_end.open()) {
    pollfd polled[3];
    nfds_t count = 0;
    for (const Source& source : sources) {
      if (source.fd->open()) polled[count++] = {source.fd->get(), POLLIN, 0};
    }
    if (input.write_end.open()) polled[count++] = {input.write_end.get(), POLLOUT, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    const int ready = poll(polled, count, static_cast<int>(std::max<long long>(left.count(), 0)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll: " + std::string(strerror(errno)));
    }
    if (ready == 0) {
      // Out of time: the program goes, and so do the pipes it held.
      process.KillGroup();
      output.read_end.Close();
      error.read_end.Close();
      input.write_end.Close();
      break;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (polled[i].revents == 0) continue;
      if (polled[i].fd == input.write_end.get()) {
        // At most PIPE_BUF bytes: a pipe that polls writable takes them
        // without blocking.
        const ssize_t n =
            write(polled[i].fd, pending.data(), std::min<std::size_t>(pending.size(), PIPE_BUF));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) pending = {};  // the program stopped reading
        if (n > 0) pending.remove_prefix(static_cast<std::size_t>(n));
        if (pending.empty()) input.write_end.Close();
        continue;
      }
      for (const Source& source : sources) {
        if (!source.fd->open() || source.fd->get() != polled[i].fd) continue;
        char chunk[4096];
        const ssize_t n = read(polled[i].fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          source.fd->Close();
        } else {
          source.text->append(chunk, static_cast<std::size_t>(n));
        }
      }
    }
  }
  static_cast<Ending&>(result) = process.Wait();
  return result;
}

TerminalRun::TerminalRun(const Command& command, TerminalSize size) {
  struct winsize window = {size.rows, size.columns, size.width_pixels, size.height_pixels};
  if (openpty(&master_, &slave_, nullptr, nullptr, &window) != 0) {
    throw std::runtime_error("openpty: " + std::string(strerror(errno)));
  }
  tcgetattr(slave_, &modes_before_);
  process_.emplace(command, slave_, slave_, slave_, /*controlling_terminal=*/true);
}

TerminalRun::~TerminalRun() {
  process_.reset();
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

namespace {

std::chrono::steady_clock::time_point Deadline(double seconds) {
  return std::chrono::steady_clock::now() +
         std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

}  // namespace

bool TerminalRun::WaitFor(const std::string& text, double seconds) {
  const auto end = Deadline(seconds);
  while (output_.find(text) == std::string::npos) {
    if (!ReadSome(end)) return false;
  }
  return true;
}

bool TerminalRun::RunsFor(double seconds) {
  const auto end = Deadline(seconds);
  while (ReadSome(end)) {
  }
  return !process_->HasEnded();
}

void TerminalRun::Type(const std::string& bytes) {
  if (write(master_, bytes.data(), bytes.size()) < 0) output_ += "<type failed>";
}

int TerminalRun::Finish(double seconds) {
  const auto end = Deadline(seconds);
  while (ReadSome(end)) {
  }
  while (std::chrono::steady_clock::now() < end) {
    if (const std::optional<Ending> ending = process_->TryWait()) return ending->exit_code;
    usleep(10000);
  }
  return -1;
}

bool TerminalRun::ModesRestored() const {
  struct termios after = {};
  tcgetattr(slave_, &after);
  return after.c_iflag == modes_before_.c_iflag && after.c_oflag == modes_before_.c_oflag &&
         after.c_lflag == modes_before_.c_lflag && after.c_cflag == modes_before_.c_cflag &&
         std::memcmp(after.c_cc, modes_before_.c_cc, sizeof after.c_cc) == 0;
}

// False at the end of the output or at the deadline. The test keeps the
// slave side open, so the end of the program shows only as its exit.
bool TerminalRun::ReadSome(std::chrono::steady_clock::time_point end) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    struct pollfd polled = {master_, POLLIN, 0};
    const int ready = poll(&polled, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      if (process_->HasEnded()) return false;
      continue;
    }
    char chunk[4096];
    const ssize_t n = read(master_, chunk, sizeof chunk);
    if (n <= 0) return false;
    output_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
}

}  // namespace test_support
