// Test-only interposer: fails the k-th file system call of a run.
//
// Loaded with LD_PRELOAD into an unchanged tool. Every call of open, openat,
// read, pread, write, pwrite, lseek, close and fsync (each under both its
// names) counts. FAULT_AT=k makes call k fail with errno FAULT_ERRNO; the
// call is not carried out, except close, which the system carries out even
// when it reports an error. Without FAULT_AT the shim only counts, and
// FAULT_COUNT_FILE receives the number of calls, kept up to date as the run
// goes (the tools end with _exit, so nothing runs at the end).

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

long fault_at = -1;
int fault_errno = EIO;
long calls = 0;
int count_fd = -1;

using OpenFn = int (*)(const char*, int, ...);
using OpenAtFn = int (*)(int, const char*, int, ...);
using ReadFn = ssize_t (*)(int, void*, size_t);
using PreadFn = ssize_t (*)(int, void*, size_t, off_t);
using WriteFn = ssize_t (*)(int, const void*, size_t);
using PwriteFn = ssize_t (*)(int, const void*, size_t, off_t);
using LseekFn = off_t (*)(int, off_t, int);
using CloseFn = int (*)(int);
using FsyncFn = int (*)(int);

template <typename Fn>
Fn Next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

__attribute__((constructor)) void Start() {
  if (const char* at = std::getenv("FAULT_AT")) fault_at = std::atol(at);
  if (const char* number = std::getenv("FAULT_ERRNO")) fault_errno = std::atoi(number);
  if (const char* file = std::getenv("FAULT_COUNT_FILE")) {
    count_fd = Next<OpenFn>("open")(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
}

// Counts the call; true when this one is to fail.
bool Fails() {
  ++calls;
  if (count_fd >= 0) {
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%ld\n", calls);
    Next<PwriteFn>("pwrite")(count_fd, text, static_cast<size_t>(length), 0);
  }
  if (calls != fault_at) return false;
  errno = fault_errno;
  return true;
}

int OpenVia(const char* name, const char* path, int flags, mode_t mode) {
  if (Fails()) return -1;
  return Next<OpenFn>(name)(path, flags, mode);
}

int OpenAtVia(const char* name, int dir, const char* path, int flags, mode_t mode) {
  if (Fails()) return -1;
  return Next<OpenAtFn>(name)(dir, path, flags, mode);
}

mode_t ModeArgument(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  return OpenVia("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  return OpenVia("open64", path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  return OpenAtVia("openat", dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  return OpenAtVia("openat64", dir, path, flags, mode);
}

ssize_t read(int fd, void* data, size_t size) {
  return Fails() ? -1 : Next<ReadFn>("read")(fd, data, size);
}

ssize_t pread(int fd, void* data, size_t size, off_t offset) {
  return Fails() ? -1 : Next<PreadFn>("pread")(fd, data, size, offset);
}

ssize_t pread64(int fd, void* data, size_t size, off_t offset) {
  return Fails() ? -1 : Next<PreadFn>("pread64")(fd, data, size, offset);
}

ssize_t write(int fd, const void* data, size_t size) {
  return Fails() ? -1 : Next<WriteFn>("write")(fd, data, size);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  return Fails() ? -1 : Next<PwriteFn>("pwrite")(fd, data, size, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) {
  return Fails() ? -1 : Next<PwriteFn>("pwrite64")(fd, data, size, offset);
}

off_t lseek(int fd, off_t offset, int whence) {
  return Fails() ? -1 : Next<LseekFn>("lseek")(fd, offset, whence);
}

off_t lseek64(int fd, off_t offset, int whence) {
  return Fails() ? -1 : Next<LseekFn>("lseek64")(fd, offset, whence);
}

int close(int fd) {
  const bool fails = Fails();
  const int result = Next<CloseFn>("close")(fd);
  if (!fails) return result;
  errno = fault_errno;
  return -1;
}

int fsync(int fd) {
  return Fails() ? -1 : Next<FsyncFn>("fsync")(fd);
}

}  // extern "C"
