#pragma once

#include "common/IoError.h"

namespace common {

// Process stops and the error line. This layer sits above the console and
// the record files: every stop writes out what they still hold.

// Exit code for a keyboard interrupt (Ctrl-C, SIGINT).
constexpr int kInterruptExitCode = 255;

// Sets up the process: SIGINT ends it with code 255; SIGTERM and SIGHUP
// write out the buffered records and run the exit hook, then end it by that
// signal; SIGPIPE is ignored so a closed pipe becomes an ordinary write
// error; a standard descriptor closed at start is held so that no file takes
// its number and its stream still cannot be used. Call first thing in main.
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

// The I/O error stop when an error is pending.
void CheckIo(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE());

// A routine run once at every process end that goes through this library
// (StopProgram, ErrorStop, SIGINT, SIGTERM, SIGHUP), before anything else is written. It must
// be async-signal-safe: it may run inside the SIGINT handler.
using ExitHook = void (*)();
void SetExitHook(ExitHook hook);

// Replaces the default SIGINT behaviour (exit 255) with `handler`; nullptr
// restores it.
using InterruptHandler = void (*)();
void SetInterruptHandler(InterruptHandler handler);

}  // namespace common
