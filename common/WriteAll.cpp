/*
 * Loops write() or pwrite() until every byte is taken, retrying short writes and EINTR.
 */
#include "common/WriteAll.h"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

namespace common {

int WriteAll(int fd, const void* data, std::size_t size) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, next, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // Retrying a zero return could loop forever, so it is reported as its own code.
    if (n == 0) return kWriteNoProgress;
    next += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

int WriteAllAt(int fd, const void* data, std::size_t size, std::uint64_t offset) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, next, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return kWriteNoProgress;
    next += n;
    size -= static_cast<std::size_t>(n);
    // The offset advances with each partial write, so the rest lands right after the bytes already
    // written.
    offset += static_cast<std::uint64_t>(n);
  }
  return 0;
}

}  // namespace common
