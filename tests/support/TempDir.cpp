#include "tests/support/TempDir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

namespace test_support {

namespace fs = std::filesystem;

namespace {

// Removes `dir` and what it holds. Tests take permissions away from their
// own files and directories (a read-only show folder, say), so each
// directory gets its owner's rights back before it is emptied. Symbolic
// links are removed, never followed.
void RemoveTree(const fs::path& dir) {
  std::error_code ignored;
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (fs::directory_iterator it(dir, ignored), end; it != end; it.increment(ignored)) {
    const fs::path entry = it->path();
    if (fs::symlink_status(entry, ignored).type() == fs::file_type::directory) {
      RemoveTree(entry);
    } else {
      fs::remove(entry, ignored);
    }
  }
  fs::remove(dir, ignored);
}

}  // namespace

TempDir::TempDir() {
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  if (error) throw std::runtime_error("no temporary directory: " + error.message());
  std::string pattern = (base / "zemlaro-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a directory like " + pattern + ": " +
                             std::strerror(errno));
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  RemoveTree(path_);
}

}  // namespace test_support
