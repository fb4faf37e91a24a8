/*
 * Maps a DOS-style name onto the host file system. The name is split on either slash, and each
 * component is appended as given when lstat finds it, else as the first case-insensitive directory
 * entry. Once one component has no match, the rest are appended unchanged. OpenErrorNumber then
 * tells a missing directory from a missing file after a failed open.
 */
#include "common/FileNames.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "common/IoError.h"

namespace common {

namespace {

char LowerAscii(char c) {
  // Only A-Z are folded; every other byte compares as it is.
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

std::vector<std::string_view> SplitComponents(std::string_view name) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Runs one past the end so the last component is flushed; empty runs from doubled or trailing
  // separators are dropped, so "a//b\" gives "a" and "b".
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/' || name[i] == '\\') {
      if (i > start) parts.push_back(name.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

std::string Join(const std::string& directory, std::string_view component) {
  if (directory.empty()) return std::string(component);
  // Avoids a double slash after the root "/".
  if (directory.back() == '/') return directory + std::string(component);
  return directory + "/" + std::string(component);
}

bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// The entry of `directory` that equals `component` without regard to case
// and sorts first byte-wise; "" when there is none.
std::string FindCaseVariant(const std::string& directory, std::string_view component) {
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return {};
  std::string best;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view entry_name(entry->d_name);
    if (!SameIgnoringCase(entry_name, component)) continue;
    // Keeps the byte-wise smallest match, so the choice does not depend on readdir order.
    if (best.empty() || entry_name < best) best = entry_name;
  }
  closedir(dir);
  return best;
}

// Appends `component` to `path`, spelled as found on disk when it exists in
// some case. Returns false when no spelling exists.
bool AppendResolved(std::string& path, std::string_view component) {
  std::string candidate = Join(path, component);
  // "." and ".." are taken as given, without any lookup.
  if (component == "." || component == ".." || Exists(candidate)) {
    path = std::move(candidate);
    return true;
  }
  const std::string variant = FindCaseVariant(path, component);
  if (variant.empty()) {
    path = std::move(candidate);
    return false;
  }
  path = Join(path, variant);
  return true;
}

}  // namespace

std::string ResolveFileName(std::string_view name) {
  const bool absolute = !name.empty() && (name[0] == '/' || name[0] == '\\');
  const std::vector<std::string_view> parts = SplitComponents(name);
  std::string path = absolute ? "/" : "";
  bool found = true;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (found) {
      found = AppendResolved(path, parts[i]);
    } else {
      path = Join(path, parts[i]);  // below a missing directory nothing can match
    }
  }
  // An empty name, or one made only of separators, is returned as given, so "\\" stays "\\" rather
  // than becoming "/".
  if (parts.empty()) return std::string(name);
  return path;
}

std::uint16_t OpenErrorNumber(int error_code, const std::string& host_path) {
  if (error_code == ENOENT) {
    const std::size_t slash = host_path.find_last_of('/');
    // slash > 0 skips a name at the root, where there is no parent to check.
    if (slash != std::string::npos && slash > 0) {
      struct stat info {};
      // When the parent cannot be stat'ed, the missing piece is a directory: ENOENT becomes path
      // not found (3) instead of file not found (2).
      if (stat(host_path.substr(0, slash).c_str(), &info) != 0) return err::kPathNotFound;
    }
  }
  return ErrorNumberFromErrno(error_code);
}

}  // namespace common
