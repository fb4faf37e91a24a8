#pragma once

#include <cstdint>

// Process stops, the pending I/O error and the error line.
//
// A failing file or console operation stores its error number as the pending
// I/O error (a later failure overwrites an earlier one). While a number is
// pending, text reads and console writes do nothing. `IoResult` hands the
// number over and clears it; `CheckIo` turns it into the error stop.

namespace err {
constexpr std::uint16_t kFileNotFound = 2;
constexpr std::uint16_t kPathNotFound = 3;
constexpr std::uint16_t kTooManyOpenFiles = 4;
constexpr std::uint16_t kAccessDenied = 5;
constexpr std::uint16_t kInvalidHandle = 6;
constexpr std::uint16_t kNotEnoughMemory = 8;
constexpr std::uint16_t kWriteFault = 29;
constexpr std::uint16_t kReadFault = 30;
constexpr std::uint16_t kGeneralFailure = 31;
constexpr std::uint16_t kDiskWrite = 101;
constexpr std::uint16_t kFileNotOpen = 103;
constexpr std::uint16_t kNotOpenForInput = 104;
constexpr std::uint16_t kNotOpenForOutput = 105;
constexpr std::uint16_t kDeviceGeneralFailure = 162;
constexpr std::uint16_t kHeapOverflow = 203;
}  // namespace err

// Exit code for a keyboard interrupt (Ctrl-C, SIGINT).
constexpr int kInterruptExitCode = 255;

// Sets up the process: SIGINT ends it with code 255, SIGPIPE is ignored so a
// closed pipe becomes an ordinary write error. Call first thing in main.
void InitProcess();

// Writes out pending console output and buffered record writes, then ends the
// process with `code`. A buffered write that fails at this last moment is not
// reported as success: the process ends through the error stop instead.
[[noreturn]] void StopProgram(int code);

// The error stop: writes out pending output, then "Runtime error NNN at
// SSSS:OOOO." and ends with the error number as exit code.
// The location in the error line tells the call sites apart.
[[noreturn]] void ErrorStop(int number, const char* file = __builtin_FILE(),
                            unsigned line = __builtin_LINE());

// Records `number` as the pending I/O error (0 is ignored).
void SetIoError(std::uint16_t number);
// The pending I/O error, left in place.
std::uint16_t PendingIoError();
// Returns the pending I/O error and resets it to 0.
std::uint16_t IoResult();
// The I/O error stop when an error is pending.
void CheckIo(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE());

// Maps a host errno value to the tools' error numbers.
std::uint16_t ErrorNumberFromErrno(int error_code);

// A routine run once at every process end that goes through this library
// (StopProgram, ErrorStop, SIGINT), before anything else is written. It must
// be async-signal-safe: it may run inside the SIGINT handler.
using ExitHook = void (*)();
void SetExitHook(ExitHook hook);

// Replaces the default SIGINT behaviour (exit 255) with `handler`; nullptr
// restores it.
using InterruptHandler = void (*)();
void SetInterruptHandler(InterruptHandler handler);
