/*
 * Wraps the shared command-line, exit and output helpers with zmtool's own tool description, so
 * each subcommand passes only its own message and exit code. Every failure goes through Fail,
 * which hands the code and message to FailRun. FailUsage adds a pointer to the subcommand's help.
 * Output files are opened and committed through OpenOutput and CommitOutput, and either failure
 * ends the run with kExitOutput.
 */
#include "zmtool/Tool.h"

#include <cstdlib>

#include "zmtool/PicFiles.h"

using common::CommandArgument;
using common::CommitOutput;
using common::FailRun;
using common::FinishRun;
using common::kExitOutput;
using common::kExitUsage;
using common::MakeOptionWalk;
using common::OpenOutput;
using common::OptionWalk;
using common::OutputFile;
using common::ShortValues;
using common::TakeOptionValue;

void Complain(std::string_view message) {
  Complain(kZmtool, message);
}

void Fail(int code, std::string_view message) {
  FailRun(kZmtool, code, message);
}

// The subcommand's help hint goes on its own line, so "no file named" from view reads "no file
// named" followed by "(zmtool view --help tells more)".
void FailUsage(std::string_view subcommand, std::string_view message) {
  std::string text(message);
  text += "\n(zmtool ";
  text += subcommand;
  text += " --help tells more)";
  Fail(kExitUsage, text);
}

void Finish(int code) {
  FinishRun(kZmtool, code);
}

OptionWalk MakeArgWalk(int argc, char** argv) {
  return MakeOptionWalk(argc, argv, ShortValues::kSeparate);
}

// FailUsage does not return, so the value is returned only when TakeOptionValue found one.
std::string OptionValue(OptionWalk& walk, std::string_view subcommand, CommandArgument& option) {
  if (!TakeOptionValue(walk, option))
    FailUsage(subcommand, "option " + option.name + " needs a value");
  return option.value;
}

// Only a count of exactly 1 takes the singular, so 0 gives "0 polylines".
std::string Counted(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

void PutText(std::FILE* out, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), out);
}

void FailSameFile(const std::string& output, const std::string& input) {
  Fail(kExitUsage,
       output + ": is the same file as the input " + input + "; zmtool never changes its inputs");
}

void OpenToolOutput(OutputFile& out, const std::string& name) {
  std::string error;
  if (!OpenOutput(out, name, "zmtool", error))
    Fail(kExitOutput, name + ": cannot create: " + error);
}

void CommitToolOutput(OutputFile& out, const std::string& name) {
  std::string error;
  if (!CommitOutput(out, error)) {
    // "-" stands for standard output, so the message names it in words rather than as a dash.
    Fail(kExitOutput, (name == "-" ? "standard output" : name) + ": cannot write: " + error);
  }
}
