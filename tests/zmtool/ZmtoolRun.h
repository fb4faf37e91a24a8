#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Whole runs of the real binaries in a scratch directory.

struct ToolRun {
  int exit_code = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs `program` with `args` in `dir`, standard input from /dev/null.
ToolRun RunProgram(const std::string& program, const std::filesystem::path& dir,
                   const std::vector<std::string>& args);
ToolRun Zmtool(const std::filesystem::path& dir, const std::vector<std::string>& args);
// Converts `raw` (a ZM1 name in `dir`) with gridprep in form 3, 2 or 0.
ToolRun Gridprep(const std::filesystem::path& dir, int form, const std::string& raw);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
