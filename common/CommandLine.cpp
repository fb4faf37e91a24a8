#include "common/CommandLine.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "common/Progress.h"

namespace common {

namespace {

// "--name=value": the value starts after the first "="; only long options
// take one this way.
void SplitLongOption(CommandArgument& option) {
  const std::size_t equals = option.text.find('=');
  option.has_value = equals != std::string::npos;
  option.name = option.has_value ? option.text.substr(0, equals) : option.text;
  option.value = option.has_value ? option.text.substr(equals + 1) : "";
}

void SplitShortOption(CommandArgument& option, ShortValues short_values) {
  option.has_value = short_values == ShortValues::kAttached && option.text.size() > 2;
  option.name = option.has_value ? option.text.substr(0, 2) : option.text;
  option.value = option.has_value ? option.text.substr(2) : "";
}

// Standard output handed over whole by WriteAndCloseStandardOutput is
// closed and checked already; a second close would fail, or close a file
// opened since under its number.
bool CloseStandardOutput() {
  if (StandardOutputClosed()) return true;
  // A process started without standard output had nothing there to lose:
  // a stdio write would have failed the flush.
  return std::fclose(stdout) == 0 || errno == EBADF;
}

}  // namespace

OptionWalk MakeOptionWalk(int argc, char** argv, ShortValues short_values) {
  OptionWalk walk;
  for (int i = 0; i < argc; ++i) walk.args.emplace_back(argv[i]);
  walk.short_values = short_values;
  return walk;
}

bool NextArgument(OptionWalk& walk, CommandArgument& argument) {
  if (!walk.options_ended && walk.next < walk.args.size() && walk.args[walk.next] == "--") {
    walk.options_ended = true;
    ++walk.next;
  }
  if (walk.next >= walk.args.size()) return false;
  argument = CommandArgument{};
  argument.text = walk.args[walk.next++];
  argument.is_option = !walk.options_ended && argument.text.size() >= 2 && argument.text[0] == '-';
  if (!argument.is_option) return true;
  if (argument.text[1] == '-') {
    SplitLongOption(argument);
  } else {
    SplitShortOption(argument, walk.short_values);
  }
  return true;
}

bool TakeOptionValue(OptionWalk& walk, CommandArgument& option) {
  if (option.has_value) return true;
  if (walk.next >= walk.args.size()) return false;
  option.value = walk.args[walk.next++];
  option.has_value = true;
  return true;
}

void Complain(const ToolDescription& tool, std::string_view message) {
  std::fflush(stdout);
  ClearProgressLine();
  std::string line(tool.name);
  line += ": ";
  line += message;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void FinishRun(const ToolDescription& tool, int code) {
  EndProgress();
  if (std::fflush(stdout) != 0 || std::ferror(stdout) || !CloseStandardOutput()) {
    std::string line(tool.name);
    line += ": cannot write to standard output\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::exit(tool.output_failure_exit);
  }
  std::exit(code);
}

void FailRun(const ToolDescription& tool, int code, std::string_view message) {
  Complain(tool, message);
  FinishRun(tool, code);
}

}  // namespace common
