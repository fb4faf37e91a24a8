#pragma once

#include <string_view>

namespace common {

// The two requests every installed tool answers the usual way, whatever its
// own command-line syntax: "--help" and "--version".

// The exit code of a tool whose failed console operation ends it with the
// operation's error number, as the I/O error stop does (101 for a full disk).
inline constexpr int kExitWithErrorNumber = -1;

struct ToolDescription {
  std::string_view name;     // the program's name, as installed
  std::string_view version;  // the program's own version, as its banner shows it
  std::string_view help;     // the --help text, lines ending in "\n"
  // The exit code that tells that the tool's output failed; the DOS tools
  // give the error number.
  int output_failure_exit = kExitWithErrorNumber;
};

// The package all the tools belong to; the version line names it.
inline constexpr std::string_view kPackageName = "Zemlaro data tools";

// Write the help text, or the line "name (package) version", to standard
// output, close it and end the process with exit code 0; when standard
// output cannot take it, through FailStandardOutput.
[[noreturn]] void AnswerHelp(const ToolDescription& tool);
[[noreturn]] void AnswerVersion(const ToolDescription& tool);

// For the tools with a DOS command line: "--help" or "--version" as the one
// and only argument is answered as above. Under their own syntax both were
// faults (an illegal extension, option or switch), so no working command
// line changes meaning. Any other command line returns at once, with nothing
// written. Call first thing in main, before any banner.
void AnswerHelpOrVersion(int argc, char** argv, const ToolDescription& tool);

// Writes `text` straight to standard output and closes it, for a listing
// that is all a run prints there. Returns 0, or the errno value of the write
// or close that failed, or kWriteNoProgress (WriteAll.h).
int WriteAndCloseStandardOutput(std::string_view text);
// True once WriteAndCloseStandardOutput has closed standard output.
bool StandardOutputClosed();

// "name: write error: reason" on standard error, then the end of the process
// with the tool's output failure exit code; `error` as returned above.
[[noreturn]] void FailStandardOutput(const ToolDescription& tool, int error);

}  // namespace common
