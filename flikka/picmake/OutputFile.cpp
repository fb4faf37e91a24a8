#include "flikka/picmake/OutputFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/FileCalls.h"
#include "common/WriteAll.h"

namespace {

std::string ErrorText(int error_number) {
  return error_number == kWriteNoProgress ? "no space written" : std::strerror(error_number);
}

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The path a chain of symbolic links ends at; the path itself when it is no
// link. Each link's text counts from the folder holding that link.
bool FollowLinks(std::string path, std::string& target, std::string& error) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      target = path;
      return true;
    }
    char text[PATH_MAX];
    ssize_t length = readlink(path.c_str(), text, sizeof text);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof text) {
      error =
          std::string("cannot read the link: ") + std::strerror(length < 0 ? errno : ENAMETOOLONG);
      return false;
    }
    std::string link(text, static_cast<std::size_t>(length));
    path = link[0] == '/' ? link : DirectoryOf(path) + link;
  }
  error = std::strerror(ELOOP);
  return false;
}

std::string TemporaryPattern(const std::string& path) {
  std::string dir = DirectoryOf(path);
  return dir + "." + path.substr(dir.size()) + ".XXXXXX";
}

// Opens `path` with `flags` and writes all of `bytes` into it.
bool WriteInto(const std::string& path, int flags, const std::vector<std::uint8_t>& bytes,
               std::string& error) {
  int fd = OpenRetrying(path.c_str(), flags | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  int written = WriteAll(fd, bytes.data(), bytes.size());
  int closed = CloseReporting(fd);
  if (written != 0 || closed != 0) {
    error = "write failed: " + ErrorText(written != 0 ? written : closed);
    return false;
  }
  return true;
}

bool ReplaceRegularFile(const std::string& path, const struct stat* existing,
                        const std::vector<std::uint8_t>& bytes, std::string& error) {
  std::string temp = TemporaryPattern(path);
  int fd = mkstemp(temp.data());
  if (fd < 0) {
    error = std::string("cannot create a file beside it: ") + std::strerror(errno);
    return false;
  }
  if (existing) {
    if (fchown(fd, existing->st_uid, existing->st_gid) != 0) {
      // Only root may hand a file to someone else; the file is then the
      // runner's, as any file they create.
    }
    fchmod(fd, existing->st_mode & 07777);
  } else {
    // mkstemp creates the file for its owner only; a new file gets the mode
    // any newly created file would get.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  int failure = WriteAll(fd, bytes.data(), bytes.size());
  if (failure == 0) failure = SyncRetrying(fd);
  if (int closed = CloseReporting(fd); failure == 0) failure = closed;
  if (failure != 0) {
    error = "write failed: " + ErrorText(failure);
    unlink(temp.c_str());
    return false;
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    error = std::strerror(errno);
    unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool WriteOutputFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                     std::string& error) {
  std::string target;
  if (!FollowLinks(path, target, error)) return false;
  struct stat info {};
  if (stat(target.c_str(), &info) != 0) {
    if (errno != ENOENT) {
      error = std::strerror(errno);
      return false;
    }
    return ReplaceRegularFile(target, nullptr, bytes, error);
  }
  if (S_ISDIR(info.st_mode)) {
    error = std::strerror(EISDIR);
    return false;
  }
  // A device or FIFO is written into as it is.
  if (!S_ISREG(info.st_mode)) return WriteInto(target, 0, bytes, error);
  return ReplaceRegularFile(target, &info, bytes, error);
}

bool WritePlainFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                    std::string& error) {
  return WriteInto(path, O_CREAT | O_TRUNC, bytes, error);
}
