/*
 * Opens a regular file read-only for reading by offset. OpenInputFile checks the file type and
 * records the size, ReadAt reads from any offset with pread, and CloseInputFile releases the
 * descriptor and marks it closed with -1.
 */
#include "common/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/FileCalls.h"

namespace common {

bool OpenInputFile(InputFile& file, const std::string& name, std::string& error) {
  // The name is stored before any check, so it is there for a message even when the open fails.
  file.name = name;
  const int fd = OpenRetrying(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    error = std::strerror(errno);
    close(fd);
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    error = "is a directory";
    close(fd);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    error = "is not a regular file";
    close(fd);
    return false;
  }
  // A hint only; its result is not checked.
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  file.fd = fd;
  file.size = static_cast<std::uint64_t>(info.st_size);
  return true;
}

int CloseInputFile(InputFile& file) {
  const int error = file.fd >= 0 ? CloseReporting(file.fd) : 0;
  file.fd = -1;
  return error;
}

bool ReadAt(const InputFile& file, std::uint64_t offset, void* dest, std::size_t count) {
  auto* out = static_cast<unsigned char*>(dest);
  while (count > 0) {
    const ssize_t n = pread(file.fd, out, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes read means the file ended before `count` bytes arrived, which counts as a short
    // read.
    if (n <= 0) return false;
    out += n;
    offset += static_cast<std::uint64_t>(n);
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace common
