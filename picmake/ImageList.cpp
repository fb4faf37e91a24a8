#include "picmake/ImageList.h"

#include <dirent.h>
#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "common/FileCalls.h"
#include "pic/PicWalker.h"
#include "picmake/ImageReader.h"

using common::OpenRetrying;
using pic::StartsLikePic;

namespace {

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A regular file in a folder is one of its pictures when its first bytes
// are a picture's or a PIC file's. One that cannot be opened is kept, so that reading it
// names the reason rather than it being passed over unseen. Devices and
// FIFOs are never opened: a FIFO would wait for a writer. Otherwise `why`
// says why the file is passed over.
bool IsPictureFile(const std::string& path, std::string& why) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    why = std::strerror(errno);
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    why = "a folder (the folders in a folder are not read)";
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    why = "not a regular file";
    return false;
  }
  const int fd = OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  std::vector<std::uint8_t> head(kSniffBytes);
  ssize_t got = 0;
  do {
    got = read(fd, head.data(), head.size());
  } while (got < 0 && errno == EINTR);
  close(fd);
  head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  if (SniffImageFormat(head) != ImageFormat::kUnknown || StartsLikePic(head.data(), head.size()))
    return true;
  why = "not a picture picmake reads";
  return false;
}

struct FolderCloser {
  void operator()(DIR* folder) const { closedir(folder); }
};

bool FolderPictures(const std::string& folder, std::vector<std::string>& paths,
                    std::vector<std::string>& skipped, std::string& error) {
  std::unique_ptr<DIR, FolderCloser> listing(opendir(folder.c_str()));
  if (!listing) {
    error = std::strerror(errno);
    return false;
  }
  const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = readdir(listing.get())) {
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  }
  if (errno != 0) {
    error = std::strerror(errno);
    return false;
  }
  std::sort(names.begin(), names.end());
  std::size_t found = 0;
  for (const std::string& name : names) {
    std::string why;
    if (!IsPictureFile(prefix + name, why)) {
      skipped.push_back(prefix + name + ": skipped: " + why);
      continue;
    }
    paths.push_back(prefix + name);
    ++found;
  }
  if (found == 0) {
    error = "a folder without pictures";
    return false;
  }
  return true;
}

bool HasWildcard(const std::string& name) {
  return name.find_first_of("*?[") != std::string::npos;
}

struct GlobFree {
  glob_t* matches;
  ~GlobFree() { globfree(matches); }
};

}  // namespace

bool ExpandImageName(const std::string& name, std::vector<std::string>& paths,
                     std::vector<std::string>& skipped, std::string& error) {
  if (IsFolder(name)) return FolderPictures(name, paths, skipped, error);
  struct stat info {};
  if (!HasWildcard(name) || lstat(name.c_str(), &info) == 0) {
    paths.push_back(name);
    return true;
  }
  // Sorted by glob(3) in the C locale's collation, which is byte order:
  // picmake never sets a locale.
  glob_t matches{};
  GlobFree release{&matches};
  const int result = glob(name.c_str(), 0, nullptr, &matches);
  if (result == GLOB_NOMATCH) {
    error = "no file matches the pattern";
    return false;
  }
  if (result != 0) {
    error = result == GLOB_NOSPACE ? "out of memory" : "the pattern cannot be read";
    return false;
  }
  for (std::size_t i = 0; i < matches.gl_pathc; ++i) {
    const std::string match = matches.gl_pathv[i];
    std::string why;
    if (IsFolder(match)) {
      if (!FolderPictures(match, paths, skipped, error)) {
        error = match + ": " + error;
        return false;
      }
    } else if (IsPictureFile(match, why)) {
      paths.push_back(match);
    } else {
      skipped.push_back(match + ": skipped: " + why);
    }
  }
  if (paths.empty()) {
    error = "the pattern matches no picture";
    return false;
  }
  return true;
}
