#include "common/TempPaths.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace common {

namespace {

enum SlotState : int { kFree = 0, kFile = 1, kFolder = 2 };

constexpr int kSlotCount = 8;

// The path is written before the state says the slot is in use, and the
// state cleared before the path is touched again, so a handler that runs in
// between sees either nothing or a whole path.
struct TempSlot {
  volatile std::sig_atomic_t state = kFree;
  char path[PATH_MAX] = {};
};

TempSlot slots[kSlotCount];

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
constexpr int kSignalCount = sizeof kCleanupSignals / sizeof kCleanupSignals[0];
struct sigaction previous_actions[kSignalCount];
bool handlers_installed = false;

// opendir() may take memory, which a signal handler must not; the raw
// getdents64 call reads the names into a buffer on the stack.
void EmptyFolder(const char* path) {
  const int dir = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  alignas(8) char buffer[4096];
  for (;;) {
    const long got = syscall(SYS_getdents64, dir, buffer, sizeof buffer);
    if (got <= 0) break;
    for (long at = 0; at < got;) {
      // linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
      unsigned short length = 0;
      std::memcpy(&length, buffer + at + 16, sizeof length);
      const char* name = buffer + at + 19;
      const bool dots = name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
      if (!dots) unlinkat(dir, name, 0);
      at += length;
    }
  }
  close(dir);
}

void RemoveSlotPath(TempSlot& slot) {
  const int state = slot.state;
  slot.state = kFree;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (state == kFile) {
    unlink(slot.path);
  } else if (state == kFolder) {
    EmptyFolder(slot.path);
    rmdir(slot.path);
  }
}

void RemoveAllTempPaths() {
  for (TempSlot& slot : slots) RemoveSlotPath(slot);
}

void OnCleanupSignal(int signal_number) {
  const int saved_errno = errno;
  RemoveAllTempPaths();
  for (int i = 0; i < kSignalCount; ++i) {
    if (kCleanupSignals[i] == signal_number)
      sigaction(signal_number, &previous_actions[i], nullptr);
  }
  // The signal is blocked while this handler runs: it is delivered again,
  // to the earlier action, on return.
  raise(signal_number);
  errno = saved_errno;
}

void InstallHandlers() {
  if (handlers_installed) return;
  handlers_installed = true;
  std::atexit(RemoveAllTempPaths);
  struct sigaction action {};
  action.sa_handler = OnCleanupSignal;
  sigemptyset(&action.sa_mask);
  for (int signal_number : kCleanupSignals) sigaddset(&action.sa_mask, signal_number);
  for (int i = 0; i < kSignalCount; ++i) {
    sigaction(kCleanupSignals[i], nullptr, &previous_actions[i]);
    // A signal ignored at start (nohup, a shell's SIGPIPE choice) stays ignored.
    if (previous_actions[i].sa_handler == SIG_IGN) continue;
    sigaction(kCleanupSignals[i], &action, nullptr);
  }
}

int MakeTempPath(std::string& pattern, bool folder, int& fd) {
  if (pattern.size() >= PATH_MAX) {
    errno = ENAMETOOLONG;
    return -1;
  }
  InstallHandlers();
  const sigset_t old = HoldCleanupSignals();
  int slot = -1;
  fd = -1;
  const bool made =
      folder ? mkdtemp(pattern.data()) != nullptr : (fd = mkostemp(pattern.data(), O_CLOEXEC)) >= 0;
  for (int i = 0; made && slot < 0 && i < kSlotCount; ++i) {
    if (slots[i].state != kFree) continue;
    std::memcpy(slots[i].path, pattern.c_str(), pattern.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slots[i].state = folder ? kFolder : kFile;
    slot = i;
  }
  const int saved_errno = made ? EMFILE : errno;
  if (made && slot < 0) {
    if (folder) rmdir(pattern.c_str());
    if (!folder) close(fd), unlink(pattern.c_str());
  }
  ReleaseCleanupSignals(old);
  if (slot < 0) errno = saved_errno;
  return slot;
}

}  // namespace

int MakeTempFile(std::string& pattern, int& fd) {
  return MakeTempPath(pattern, false, fd);
}

int MakeTempFolder(std::string& pattern) {
  int unused = -1;
  return MakeTempPath(pattern, true, unused);
}

void ReleaseTempPath(int slot) {
  if (slot >= 0 && slot < kSlotCount) slots[slot].state = kFree;
}

void RemoveTempPath(int slot) {
  if (slot >= 0 && slot < kSlotCount) RemoveSlotPath(slots[slot]);
}

sigset_t HoldCleanupSignals() {
  sigset_t blocked, old;
  sigemptyset(&blocked);
  for (int signal_number : kCleanupSignals) sigaddset(&blocked, signal_number);
  pthread_sigmask(SIG_BLOCK, &blocked, &old);
  return old;
}

void ReleaseCleanupSignals(const sigset_t& previous) {
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace common
