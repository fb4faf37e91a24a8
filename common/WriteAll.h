#pragma once

#include <cstddef>
#include <cstdint>

namespace common {

// The one loop that gets bytes onto a descriptor. write() may take fewer
// bytes than asked (pipes, terminals, signals) or fail with EINTR; both are
// retried here. Only write()/pwrite() and errno are touched, so both routines
// are safe inside a signal handler.

// write() returned 0: no error number, but no progress either (a full disk on
// some file systems, a hung-up terminal).
constexpr int kWriteNoProgress = -1;

// Writes all `size` bytes. Returns 0, the errno value of the failed write, or
// kWriteNoProgress.
int WriteAll(int fd, const void* data, std::size_t size);

// The same at a file offset, leaving the descriptor's own position alone.
int WriteAllAt(int fd, const void* data, std::size_t size, std::uint64_t offset);

}  // namespace common
