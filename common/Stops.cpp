#include "common/Stops.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "common/Console.h"
#include "common/RecordFile.h"
#include "common/WriteAll.h"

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

}  // namespace

void InitProcess() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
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
