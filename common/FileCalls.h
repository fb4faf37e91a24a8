#pragma once

#include <sys/types.h>

namespace common {

// open(), fsync() and close() as every tool wants them. A signal may
// interrupt the first two (EINTR), which only means "try again". Linux
// closes the descriptor even when close() reports EINTR, so that report
// loses nothing and must not be answered with a second close.

// open() retried while interrupted: the descriptor, or -1 with errno set.
int OpenRetrying(const char* path, int flags, mode_t mode = 0);

// fsync() retried while interrupted: 0 or the errno value.
int SyncRetrying(int fd);

// close() once: 0 (also after EINTR) or the errno value.
int CloseReporting(int fd);

}  // namespace common
