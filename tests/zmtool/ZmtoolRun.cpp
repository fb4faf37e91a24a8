/*
 * Start the real binaries through test_support::Run in a given directory; Zmtool and Gridprep both
 * pass through RunProgram.
 */
#include "ZmtoolRun.h"

RunResult RunProgram(const std::filesystem::path& program, const std::filesystem::path& dir,
                     const std::vector<std::string>& args) {
  test_support::Command command;
  command.program = program;
  command.args = args;
  command.directory = dir;
  return test_support::Run(command);
}

RunResult Zmtool(const std::filesystem::path& dir, const std::vector<std::string>& args) {
  return RunProgram(ZMTOOL_BIN, dir, args);
}

RunResult Gridprep(const std::filesystem::path& dir, int form, const std::string& raw) {
  // Form 3 becomes the switch "/3", passed before the file name.
  std::string form_switch = "/";
  form_switch += std::to_string(form);
  return RunProgram(GRIDPREP_BIN, dir, {form_switch, raw});
}
