#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/HelpVersion.h"

namespace common {

// The companions' command line (zmtool, picmake): options in the usual Unix
// forms, and the end of a run, which never reports success when standard
// output lost what was written to it. The DOS tools keep their own syntax
// (Arguments.h) and stops (Stops.h).

// Whether a short option carries its value in the same argument: picmake
// takes "-p8,4" as "-p" with "8,4" (so "-dx" is "-d" with a value it does not
// want); zmtool takes "-o" only with the next argument, and "-ofile" is one
// unknown name.
enum class ShortValues { kSeparate, kAttached };

// The arguments, taken one by one. "--" ends the options: everything after
// it is an operand, a leading dash included.
struct OptionWalk {
  std::vector<std::string> args;
  std::size_t next = 0;
  bool options_ended = false;
  ShortValues short_values = ShortValues::kSeparate;
};

// One argument: an operand (a file name, say; "-" alone is one) or an option.
struct CommandArgument {
  bool is_option = false;
  std::string text;   // the argument as given
  std::string name;   // an option's name with its dashes: "--size", "-p"
  std::string value;  // the value that came with it ("--size=WxH", attached "-p8,4")
  bool has_value = false;
};

// The walk over argv[0] .. argv[argc - 1].
OptionWalk MakeOptionWalk(int argc, char** argv, ShortValues short_values);

// The next argument into `argument`; false when none is left.
bool NextArgument(OptionWalk& walk, CommandArgument& argument);

// Gives an option that came without its value the next argument, whatever it
// looks like ("--output -" names standard output). False when none is left.
bool TakeOptionValue(OptionWalk& walk, CommandArgument& option);

// "name: message" on standard error, after standard output is flushed so
// that the two keep their order on a shared terminal.
void Complain(const ToolDescription& tool, std::string_view message);

// Ends the run with `code`. Standard output is flushed, checked and closed
// first: a write it failed (a full disk, a closed pipe) ends the run with
// "name: cannot write to standard output" and the tool's output failure
// code instead. The close is checked too: some file systems (NFS) report a
// failed write only then.
[[noreturn]] void FinishRun(const ToolDescription& tool, int code);

// Complains, then finishes with `code`.
[[noreturn]] void FailRun(const ToolDescription& tool, int code, std::string_view message);

}  // namespace common
