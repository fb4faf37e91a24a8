/*
 * Thin wrappers over open, fsync and close: the first two repeat the call after EINTR, while close
 * runs once and counts EINTR as success.
 */
#include "common/FileCalls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace common {

int OpenRetrying(const char* path, int flags, mode_t mode) {
  int fd = -1;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int SyncRetrying(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int CloseReporting(int fd) {
  if (::close(fd) == 0 || errno == EINTR) return 0;
  return errno;
}

}  // namespace common
