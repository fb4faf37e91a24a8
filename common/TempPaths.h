#pragma once

#include <signal.h>

#include <string>

namespace common {

// Temporary files and folders that must not outlive the process: a fixed
// registry that a signal handler can walk without taking memory or locks.
// SIGINT, SIGTERM, SIGHUP and SIGPIPE remove every registered path, then the
// signal does what it did before the first registration (by default, end the
// process); an exit through exit() removes them too. A folder is emptied
// first: the library that writes into it may have made several files.

// Creates a file (with mkostemp; its descriptor in `fd`) or a folder (with
// mkdtemp) from `pattern`, which ends in XXXXXX and is given the name made,
// and registers it; the cleanup signals wait meanwhile, so none finds it
// made but not yet registered. The slot number, or -1 with errno set (and
// nothing left behind) when it cannot be made or the registry is full.
int MakeTempFile(std::string& pattern, int& fd);
int MakeTempFolder(std::string& pattern);
// Forgets the path of `slot` without touching it (it was renamed away).
void ReleaseTempPath(int slot);
// Removes the path of `slot` now and forgets it.
void RemoveTempPath(int slot);

// Holds the cleanup signals back while a few steps run that must not be cut
// apart (a set of files swapped for another); they come when released.
sigset_t HoldCleanupSignals();
void ReleaseCleanupSignals(const sigset_t& previous);

}  // namespace common
