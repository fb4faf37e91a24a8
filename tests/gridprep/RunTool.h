#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Whole runs of the real gridprep binary in a scratch directory.

struct ToolRun {
  int exit_code = -1;
  std::string output;  // everything written to standard output
};

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Runs gridprep with `args`, its working directory `dir`, standard input
// from /dev/null; returns the exit code and the bytes it wrote.
ToolRun RunGridprep(const std::filesystem::path& dir, const std::vector<std::string>& args);

std::string ReadBytes(const std::filesystem::path& file);
void WriteBytes(const std::filesystem::path& file, const std::string& bytes);

// The banner line every run starts with.
inline const std::string kBanner = "GRIDPREP 1.2 - preprocess Zemlaro raw data files\r\n";

// Little-endian fields of an output file.
std::uint16_t U16At(const std::string& bytes, std::size_t offset);
float SingleAt(const std::string& bytes, std::size_t offset);
// A six-byte real at `offset`, loaded exactly into extended.
long double Real6At(const std::string& bytes, std::size_t offset);
// Hexadecimal bytes such as "2E BD 3B 33" as a byte string.
std::string Hex(const std::string& text);
