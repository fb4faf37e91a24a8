#pragma once

#include <string_view>

// The two requests every installed tool answers the usual way, whatever its
// own command-line syntax: "--help" and "--version".

struct ToolDescription {
  std::string_view name;     // the program's name, as installed
  std::string_view version;  // the program's own version, as its banner shows it
  std::string_view help;     // the --help text, lines ending in "\n"
};

// The package all the tools belong to; the version line names it.
inline constexpr std::string_view kPackageName = "Zemlaro data tools";

// Write the help text, or the line "name (package) version", to standard
// output and end the process with exit code 0; when standard output cannot
// take it, with a message on standard error and exit code 1.
[[noreturn]] void AnswerHelp(const ToolDescription& tool);
[[noreturn]] void AnswerVersion(const ToolDescription& tool);

// For the tools with a DOS command line: "--help" or "--version" as the one
// and only argument is answered as above. Under their own syntax both were
// faults (an illegal extension, option or switch), so no working command
// line changes meaning. Any other command line returns at once, with nothing
// written. Call first thing in main, before any banner.
void AnswerHelpOrVersion(int argc, char** argv, const ToolDescription& tool);
