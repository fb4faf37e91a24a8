#include "common/HelpVersion.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/WriteAll.h"

namespace {

// Straight to the descriptor: a full disk or a closed pipe must show in the
// exit code, which a stdio buffer flushed at exit would hide.
[[noreturn]] void WriteAndExit(std::string_view program, std::string_view text) {
  const int error = WriteAll(STDOUT_FILENO, text.data(), text.size());
  if (error == 0) std::exit(EXIT_SUCCESS);
  std::string message(program);
  message += ": write error";
  if (error != kWriteNoProgress) {
    message += ": ";
    message += std::strerror(error);
  }
  message += '\n';
  WriteAll(STDERR_FILENO, message.data(), message.size());
  std::exit(EXIT_FAILURE);
}

}  // namespace

void AnswerHelp(const ToolDescription& tool) {
  WriteAndExit(tool.name, tool.help);
}

// The version proper follows the last blank, where scripts look for it.
void AnswerVersion(const ToolDescription& tool) {
  std::string line(tool.name);
  line += " (";
  line += kPackageName;
  line += ") ";
  line += tool.version;
  line += '\n';
  WriteAndExit(tool.name, line);
}

void AnswerHelpOrVersion(int argc, char** argv, const ToolDescription& tool) {
  if (argc != 2 || argv[1] == nullptr) return;
  const std::string_view arg = argv[1];
  if (arg == "--help") AnswerHelp(tool);
  if (arg == "--version") AnswerVersion(tool);
}
