#include "common/HelpVersion.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/IoError.h"
#include "common/WriteAll.h"

namespace common {

namespace {

bool standard_output_closed = false;

// Straight to the descriptor: a full disk or a closed pipe must show in the
// exit code, which a stdio buffer flushed at exit would hide.
[[noreturn]] void WriteAndExit(const ToolDescription& tool, std::string_view text) {
  const int error = WriteAndCloseStandardOutput(text);
  if (error != 0) FailStandardOutput(tool, error);
  std::exit(EXIT_SUCCESS);
}

// A write that took nothing is a full disk to the DOS tools' console too.
int OutputFailureExit(const ToolDescription& tool, int error) {
  if (tool.output_failure_exit != kExitWithErrorNumber) return tool.output_failure_exit;
  if (error == kWriteNoProgress) return err::kDiskWrite;
  return ErrorNumberFromErrno(error) & 0xFF;
}

}  // namespace

void AnswerHelp(const ToolDescription& tool) {
  WriteAndExit(tool, tool.help);
}

// The version proper follows the last blank, where scripts look for it.
void AnswerVersion(const ToolDescription& tool) {
  std::string line(tool.name);
  line += " (";
  line += kPackageName;
  line += ") ";
  line += tool.version;
  line += '\n';
  WriteAndExit(tool, line);
}

void AnswerHelpOrVersion(int argc, char** argv, const ToolDescription& tool) {
  if (argc != 2 || argv[1] == nullptr) return;
  const std::string_view arg = argv[1];
  if (arg == "--help") AnswerHelp(tool);
  if (arg == "--version") AnswerVersion(tool);
}

// Some file systems (NFS) report a failed write only when the file is
// closed, so the close is checked as well.
int WriteAndCloseStandardOutput(std::string_view text) {
  const int error = WriteAll(STDOUT_FILENO, text.data(), text.size());
  if (error != 0) return error;
  standard_output_closed = true;
  if (::close(STDOUT_FILENO) != 0 && errno != EINTR) return errno;
  return 0;
}

bool StandardOutputClosed() {
  return standard_output_closed;
}

void FailStandardOutput(const ToolDescription& tool, int error) {
  std::string message(tool.name);
  message += ": write error";
  if (error != kWriteNoProgress) {
    message += ": ";
    message += std::strerror(error);
  }
  message += '\n';
  WriteAll(STDERR_FILENO, message.data(), message.size());
  std::exit(OutputFailureExit(tool, error));
}

}  // namespace common
