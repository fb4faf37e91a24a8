#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/CommandLine.h"
#include "common/CompanionExit.h"
#include "common/OutputFile.h"
#include "common/RecordStream.h"
#include "mapdata/RecordDecoding.h"

// What the subcommands share: messages, the command-line
// walk and the opening of input files.

// zmtool's name and version (its banner is --version's line), and the exit
// code of a failed standard output. The help text is the dispatcher's.
inline constexpr common::ToolDescription kZmtool = {"zmtool", "1.0", "", common::kExitOutput};

// "zmtool: " and the message on standard error.
void Complain(std::string_view message);
// Complains and ends with the exit code; standard output is flushed first.
[[noreturn]] void Fail(int code, std::string_view message);
[[noreturn]] void FailUsage(std::string_view subcommand, std::string_view message);

// Ends the run: flushes standard output and turns a failed write into
// kExitOutput, so a full disk or a closed pipe is never reported as success.
[[noreturn]] void Finish(int code);

// The arguments after the subcommand (CommandLine.h): options are
// "--name value", "--name=value", "-o value" or bare flags; "--" ends them.
common::OptionWalk MakeArgWalk(int argc, char** argv);
// The value of an option: the one that came with it or the next argument.
std::string OptionValue(common::OptionWalk& walk, std::string_view subcommand,
                        common::CommandArgument& option);

// An output that is one of the inputs: refused before anything is written,
// as a fault of the command line.
[[noreturn]] void FailSameFile(const std::string& output, const std::string& input);

// A streamed output named on the command line ("-": standard output),
// opened and committed through the one writer of user-named files; a
// failure ends the run with exit 3, "NAME: cannot create: ..." or
// "NAME: cannot write: ...".
void OpenToolOutput(common::OutputFile& out, const std::string& name);
void CommitToolOutput(common::OutputFile& out, const std::string& name);

// "1 polyline", "2 polylines": a count with its noun.
std::string Counted(std::uint64_t count, std::string_view one, std::string_view many);

// Output to standard output or a file through stdio with a large buffer.
void PutText(std::FILE* out, std::string_view text);
