#include "common/OutputFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/FileCalls.h"
#include "common/TempPaths.h"
#include "common/WriteAll.h"

namespace common {

namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 16;

std::string ErrorText(int error_number) {
  return error_number == kWriteNoProgress ? "no space written" : std::strerror(error_number);
}

// "dir/" for "dir/name", "" for a bare name.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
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
    const ssize_t length = readlink(path.c_str(), text, sizeof text);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof text) {
      error =
          std::string("cannot read the link: ") + std::strerror(length < 0 ? errno : ENAMETOOLONG);
      return false;
    }
    const std::string link(text, static_cast<std::size_t>(length));
    path = link[0] == '/' ? link : DirectoryOf(path) + link;
  }
  error = std::strerror(ELOOP);
  return false;
}

void KeepReplacedFile(OutputFile& out, const struct stat& info) {
  out.replaces = S_ISREG(info.st_mode);
  out.mode = info.st_mode & 07777;
  out.owner = info.st_uid;
  out.group = info.st_gid;
}

// A name whose links are replaced, not followed: it is its own target, and
// only a regular file or a link may be there. A link's replacement gets a
// new file's mode, not its target's.
bool ResolveWithoutLinks(OutputFile& out, std::string& error) {
  out.target = out.name;
  out.kind = OutputKind::kFile;
  struct stat info {};
  if (lstat(out.target.c_str(), &info) != 0) {
    if (errno == ENOENT) return true;
    error = std::strerror(errno);
    return false;
  }
  if (S_ISLNK(info.st_mode)) return true;
  if (!S_ISREG(info.st_mode)) {
    error = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    return false;
  }
  KeepReplacedFile(out, info);
  return true;
}

// Resolves `out.name` into its target and kind; a regular file's mode and
// owner are kept for the replacement.
bool ResolveOutput(OutputFile& out, LinkHandling links, std::string& error) {
  if (out.name == "-") {
    out.kind = OutputKind::kStandardOutput;
    return true;
  }
  if (out.name.empty()) {
    error = std::strerror(ENOENT);
    return false;
  }
  if (links == LinkHandling::kReplace) return ResolveWithoutLinks(out, error);
  if (!FollowLinks(out.name, out.target, error)) return false;
  struct stat info {};
  if (stat(out.target.c_str(), &info) != 0) {
    if (errno != ENOENT) {
      error = std::strerror(errno);
      return false;
    }
    out.kind = OutputKind::kFile;
    return true;
  }
  if (S_ISDIR(info.st_mode)) {
    error = std::strerror(EISDIR);
    return false;
  }
  out.kind = S_ISREG(info.st_mode) ? OutputKind::kFile : OutputKind::kStream;
  KeepReplacedFile(out, info);
  return true;
}

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The replaced file's mode and owner, or the mode a newly created file gets
// (mkstemp makes its file private).
void SetFinalMode(const OutputFile& out, int fd) {
  if (!out.replaces) {
    fchmod(fd, NewFileMode());
    return;
  }
  if (fchown(fd, out.owner, out.group) != 0) {
    // Only root may hand a file to someone else; it is then the runner's,
    // as any file they create.
  }
  fchmod(fd, out.mode);
}

// A fresh temporary file or folder in `dir` ("" or ending in '/'), named
// after the tool so that one left by a power cut tells where it came from.
bool MakeStaging(OutputFile& out, const std::string& dir, const char* tool, bool folder,
                 std::string& error) {
  std::string path = dir + "." + tool + "-XXXXXX";
  int fd = -1;
  out.temp_slot = folder ? MakeTempFolder(path) : MakeTempFile(path, fd);
  if (out.temp_slot < 0) {
    error = std::string("cannot create a file beside it: ") + std::strerror(errno);
    return false;
  }
  out.staging = path;
  out.staging_is_folder = folder;
  out.tool = tool;
  out.fd = fd;
  return true;
}

// Where a device's or standard output's staged copy is made: OUTPUT's own
// directory when it may be written, else $TMPDIR.
std::string StagingDirectory(const OutputFile& out) {
  if (out.kind == OutputKind::kStream) {
    const std::string dir = DirectoryOf(out.target);
    if (access(dir.empty() ? "." : dir.c_str(), W_OK) == 0) return dir;
  }
  const char* tmpdir = std::getenv("TMPDIR");
  std::string dir = tmpdir != nullptr && tmpdir[0] != '\0' ? tmpdir : "/tmp";
  if (dir.back() != '/') dir += '/';
  return dir;
}

// The device, FIFO or standard output itself. Opening a FIFO waits for its
// reader, as any writer's open does.
bool OpenStream(const OutputFile& out, int& fd, std::string& error) {
  if (out.kind == OutputKind::kStandardOutput) {
    fd = STDOUT_FILENO;
    return true;
  }
  fd = OpenRetrying(out.target.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

int CloseStream(const OutputFile& out, int fd) {
  if (fd < 0 || out.kind == OutputKind::kStandardOutput) return 0;
  return CloseReporting(fd);
}

void FlushBuffer(OutputFile& out) {
  if (out.buffered == 0) return;
  if (out.write_error == 0) out.write_error = WriteAll(out.fd, out.buffer.data(), out.buffered);
  out.buffered = 0;
}

bool Failed(int failure, const char* what, std::string& error) {
  if (failure == 0) return false;
  error = std::string(what) + ": " + ErrorText(failure);
  return true;
}

// Copies the finished file `from` into the stream `to`.
int CopyInto(const std::string& from, int to) {
  const int in = OpenRetrying(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  std::vector<char> chunk(kBufferSize);
  int failure = 0;
  for (;;) {
    const ssize_t got = read(in, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failure = errno;
    if (got <= 0) break;
    failure = WriteAll(to, chunk.data(), static_cast<std::size_t>(got));
    if (failure != 0) break;
  }
  close(in);
  return failure;
}

// Flushes a finished file to disk and gives it its final mode.
int SyncFile(const OutputFile& out, const std::string& path, bool set_mode) {
  const int fd = OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  if (set_mode) SetFinalMode(out, fd);
  int failure = SyncRetrying(fd);
  if (const int closed = CloseReporting(fd); failure == 0) failure = closed;
  return failure;
}

// The names a library made in the staging folder, without "." and "..".
std::vector<std::string> StagedNames(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

std::string BaseName(const std::string& path) {
  return path.substr(DirectoryOf(path).size());
}

// The staged names and the output set's other names, each once.
std::vector<std::string> SetNames(const OutputFile& out, const std::vector<std::string>& staged) {
  std::vector<std::string> names = staged;
  for (const std::string& name : out.set_names) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

// Renames `names` from folder `from` to folder `to` (each "" or ending in
// '/'); on a failure, those already renamed go back and the failed name is
// given.
bool MoveNames(const std::vector<std::string>& names, const std::string& from,
               const std::string& to, std::string& failed) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (rename((from + names[i]).c_str(), (to + names[i]).c_str()) == 0) continue;
    const int saved_errno = errno;
    failed = to + names[i] + ": " + std::strerror(saved_errno);
    while (i-- > 0) rename((to + names[i]).c_str(), (from + names[i]).c_str());
    return false;
  }
  return true;
}

// The old set's files beside the target (folders are never moved: a new
// file's rename onto one fails, and the swap with it).
std::vector<std::string> PresentNames(const std::string& dir,
                                      const std::vector<std::string>& names) {
  std::vector<std::string> present;
  for (const std::string& name : names) {
    struct stat info {};
    if (lstat((dir + name).c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) present.push_back(name);
  }
  return present;
}

// Swaps the staged files for the old set beside the target, the cleanup
// signals held: a signal between the renames would leave neither set
// whole. The old files wait in a folder of their own, on the same file
// system, until the new ones are all in.
bool SwapStagedFolder(OutputFile& out, const std::vector<std::string>& staged, std::string& error) {
  const std::string dir = DirectoryOf(out.target);
  const std::vector<std::string> old_files = PresentNames(dir, SetNames(out, staged));
  std::string aside = dir + "." + out.tool + "-XXXXXX";
  const sigset_t held = HoldCleanupSignals();
  const int aside_slot = MakeTempFolder(aside);
  bool done = aside_slot >= 0;
  if (!done) error = std::string("cannot create a folder beside it: ") + std::strerror(errno);
  if (done) done = MoveNames(old_files, dir, aside + "/", error);
  bool old_files_back = true;
  if (done && !MoveNames(staged, out.staging + "/", dir, error)) {
    done = false;
    std::string unused;
    old_files_back = MoveNames(old_files, aside + "/", dir, unused);
  }
  if (old_files_back) {
    RemoveTempPath(aside_slot);
  } else {
    // Kept rather than deleted with the folder: they are the only copy.
    error += "; the old files are in " + aside;
    ReleaseTempPath(aside_slot);
  }
  ReleaseCleanupSignals(held);
  if (!done) error = "cannot write: " + error;
  return done;
}

// Syncs every staged file, the one named as the target with its mode, and
// swaps them in.
bool MoveStagedFolder(OutputFile& out, std::string& error) {
  const std::vector<std::string> staged = StagedNames(out.staging);
  for (const std::string& name : staged) {
    const bool main_file = name == BaseName(out.target);
    if (Failed(SyncFile(out, out.staging + "/" + name, main_file), "cannot write", error))
      return false;
  }
  return SwapStagedFolder(out, staged, error);
}

bool CopyStagedToStream(OutputFile& out, std::string& error) {
  std::string file = out.staging;
  if (out.staging_is_folder) {
    const std::vector<std::string> names = StagedNames(out.staging);
    if (names.size() != 1) {
      error = "the format makes " + std::to_string(names.size()) +
              " files, which cannot go to one stream";
      return false;
    }
    file += "/" + names[0];
  }
  return !Failed(CopyInto(file, out.stream_fd), "write failed", error);
}

// The finished temporary file takes the target's name; from then on it is
// no longer ours to remove.
bool RenameIntoPlace(OutputFile& out, std::string& error) {
  if (rename(out.staging.c_str(), out.target.c_str()) != 0) {
    error = std::strerror(errno);
    return false;
  }
  ReleaseTempPath(out.temp_slot);
  out.temp_slot = -1;
  return true;
}

bool CommitStaged(OutputFile& out, std::string& error) {
  if (out.kind != OutputKind::kFile) {
    if (!CopyStagedToStream(out, error)) return false;
    const int closed = CloseStream(out, out.stream_fd);
    out.stream_fd = -1;
    if (Failed(closed, "write failed", error)) return false;
    RemoveTempPath(out.temp_slot);
    out.temp_slot = -1;
    return true;
  }
  if (out.staging_is_folder) {
    if (!MoveStagedFolder(out, error)) return false;
    RemoveTempPath(out.temp_slot);
  } else {
    if (Failed(SyncFile(out, out.staging, true), "write failed", error)) return false;
    return RenameIntoPlace(out, error);
  }
  out.temp_slot = -1;
  return true;
}

bool CommitStreamed(OutputFile& out, std::string& error) {
  FlushBuffer(out);
  int failure = out.write_error;
  if (out.kind == OutputKind::kFile && failure == 0) failure = SyncRetrying(out.fd);
  const int closed = CloseStream(out, out.fd);
  out.fd = -1;
  if (failure == 0) failure = closed;
  if (Failed(failure, "write failed", error)) return false;
  if (out.kind != OutputKind::kFile) return true;
  return RenameIntoPlace(out, error);
}

}  // namespace

bool FindOutputKind(std::string_view name, OutputKind& kind, std::string& error) {
  OutputFile out;
  out.name = name;
  if (!ResolveOutput(out, LinkHandling::kFollow, error)) return false;
  kind = out.kind;
  return true;
}

bool IsInputFile(std::string_view output_name, std::string_view input_name) {
  struct stat out_info {
  }, in_info{};
  const int got = output_name == "-" ? fstat(STDOUT_FILENO, &out_info)
                                     : stat(std::string(output_name).c_str(), &out_info);
  if (got != 0 || S_ISCHR(out_info.st_mode)) return false;
  return stat(std::string(input_name).c_str(), &in_info) == 0 &&
         in_info.st_dev == out_info.st_dev && in_info.st_ino == out_info.st_ino;
}

bool OpenOutput(OutputFile& out, std::string_view name, const char* tool, std::string& error,
                LinkHandling links) {
  out = OutputFile{};
  out.name = name;
  if (!ResolveOutput(out, links, error)) return false;
  out.buffer.resize(kBufferSize);
  if (out.kind != OutputKind::kFile) return OpenStream(out, out.fd, error);
  if (!MakeStaging(out, DirectoryOf(out.target), tool, false, error)) return false;
  SetFinalMode(out, out.fd);
  return true;
}

void WriteOutput(OutputFile& out, const void* data, std::size_t size) {
  if (out.buffered + size > out.buffer.size()) FlushBuffer(out);
  if (size >= out.buffer.size()) {
    if (out.write_error == 0) out.write_error = WriteAll(out.fd, data, size);
    return;
  }
  std::memcpy(out.buffer.data() + out.buffered, data, size);
  out.buffered += size;
}

bool OpenStagedOutput(OutputFile& out, std::string_view name, const char* tool, bool folder,
                      std::string& error) {
  out = OutputFile{};
  out.name = name;
  if (!ResolveOutput(out, LinkHandling::kFollow, error)) return false;
  std::string dir = DirectoryOf(out.target);
  if (out.kind != OutputKind::kFile) {
    if (!OpenStream(out, out.stream_fd, error)) return false;
    dir = StagingDirectory(out);
  }
  if (!MakeStaging(out, dir, tool, folder, error)) {
    CloseStream(out, out.stream_fd);
    out.stream_fd = -1;
    return false;
  }
  // The library opens the path itself.
  if (out.fd >= 0) close(out.fd);
  out.fd = -1;
  return true;
}

bool CommitOutput(OutputFile& out, std::string& error) {
  const bool done =
      out.staging.empty() || out.fd >= 0 ? CommitStreamed(out, error) : CommitStaged(out, error);
  if (!done) AbandonOutput(out);
  return done;
}

void AbandonOutput(OutputFile& out) {
  CloseStream(out, out.fd);
  CloseStream(out, out.stream_fd);
  out.fd = out.stream_fd = -1;
  out.buffered = 0;
  RemoveTempPath(out.temp_slot);
  out.temp_slot = -1;
}

bool WriteOutputFile(std::string_view name, const std::vector<std::uint8_t>& bytes,
                     const char* tool, std::string& error, LinkHandling links) {
  OutputFile out;
  if (!OpenOutput(out, name, tool, error, links)) return false;
  WriteOutput(out, bytes.data(), bytes.size());
  return CommitOutput(out, error);
}

}  // namespace common
