/*
 * Gives a test its own directory: the constructor makes it with mkdtemp, Write and Read move whole
 * files as raw bytes inside it, and the destructor deletes it with its contents.
 */
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

// A fresh directory under the system's temporary directory, removed at the end.
class TempDir {
 public:
  TempDir() {
    // mkdtemp overwrites the XXXXXX in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/zemlaro-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    path_ = made ? made : "/tmp";
  }
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ + "/" + name, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(path_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string path_;
};
