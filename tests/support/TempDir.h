#pragma once

#include <filesystem>
#include <string_view>

namespace test_support {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes. When no directory can be made the
// constructor throws, which fails the test: there is no fallback to a
// shared directory that the removal could then wipe.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace test_support
