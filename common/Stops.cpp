#include "common/Stops.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "common/Console.h"
#include "common/RecordFile.h"
#include "common/WriteAll.h"

namespace common {

namespace {

ExitHook exit_hook = nullptr;
volatile std::sig_atomic_t exit_hook_ran = 0;
InterruptHandler interrupt_handler = nullptr;

void RunExitHookOnce() {
  if (exit_hook_ran) return;
  exit_hook_ran = 1;
  if (exit_hook) exit_hook();
}

// The location tells the call sites apart: a hash of the source file as the
// segment, the line as the offset.
void FormatLocation(const char* file, unsigned line, char* out, std::size_t size) {
  std::uint32_t hash = 2166136261u;
  for (const char* p = file; *p; ++p) {
    hash = (hash ^ static_cast<unsigned char>(*p)) * 16777619u;
  }
  const unsigned segment = (hash ^ (hash >> 16)) & 0xFFFF;
  const unsigned offset = line & 0xFFFF;
  std::snprintf(out, size, "%04X:%04X", segment, offset);
}

void OnInterrupt(int) {
  if (interrupt_handler) {
    interrupt_handler();
    return;
  }
  RunExitHookOnce();
  FlushAllRecordFilesOnSignal();
  _exit(kInterruptExitCode);
}

// SIGTERM and SIGHUP end the process by that signal, as they always did, but
// only after the finished records are on disk and the exit hook ran. The
// signal is blocked while this runs, so the raised one arrives on return.
void OnTerminatingSignal(int signal_number) {
  const int saved_errno = errno;
  RunExitHookOnce();
  FlushAllRecordFilesOnSignal();
  std::signal(signal_number, SIG_DFL);
  raise(signal_number);
  errno = saved_errno;
}

// A standard descriptor closed at start would be taken by the next file the
// tool opens, and console text would land in that file. It is held on
// /dev/null opened the other way round, so a read of a closed standard input
// or a write to a closed standard output still fails with EBADF.
void HoldClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      ::close(held);
    }
  }
}

}  // namespace

void InitProcess() {
  HoldClosedStandardDescriptors();
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  struct sigaction terminate {};
  terminate.sa_handler = OnTerminatingSignal;
  sigemptyset(&terminate.sa_mask);
  terminate.sa_flags = SA_RESTART;
  for (int signal_number : {SIGTERM, SIGHUP}) {
    // A signal ignored at start (nohup) stays ignored.
    struct sigaction old {};
    sigaction(signal_number, nullptr, &old);
    if (old.sa_handler != SIG_IGN) sigaction(signal_number, &terminate, nullptr);
  }
}

void StopProgram(int code) {
  RunExitHookOnce();
  const std::uint16_t record_error = FlushAllRecordFiles();
  const std::uint16_t before_console = PendingIoError();
  const bool console_ok = FlushConsole();
  // A success whose last writes did not reach the disk is no success.
  if (code == 0 && record_error != 0) ErrorStop(record_error);
  if (code == 0 && !console_ok && before_console == 0) _exit(PendingIoError() & 0xFF);
  _exit(code & 0xFF);
}

void ErrorStop(int number, const char* file, unsigned line) {
  RunExitHookOnce();
  FlushAllRecordFiles();
  // The error line is written whatever error is pending.
  IoResult();
  FlushConsole();
  char location[16];
  FormatLocation(file, line, location, sizeof location);
  char text[64];
  const int length =
      std::snprintf(text, sizeof text, "Runtime error %03d at %s.\r\n", number & 0xFF, location);
  // Nothing is left to report a failure of this last write to.
  WriteAll(STDOUT_FILENO, text, static_cast<std::size_t>(length));
  _exit(number & 0xFF);
}

void CheckIo(const char* file, unsigned line) {
  const std::uint16_t pending = PendingIoError();
  if (pending != 0) ErrorStop(pending, file, line);
}

void SetExitHook(ExitHook hook) {
  exit_hook = hook;
}

void SetInterruptHandler(InterruptHandler handler) {
  interrupt_handler = handler;
}

}  // namespace common
