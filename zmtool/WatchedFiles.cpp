#include "zmtool/WatchedFiles.h"

#include <cpl_vsi.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr char kPrefix[] = "/vsizmtoolwatch/";
constexpr std::size_t kPrefixLength = sizeof kPrefix - 1;

int first_failure = 0;

void NoteFailure() {
  if (first_failure == 0) first_failure = errno != 0 ? errno : EIO;
}

// The real path behind a watched one (the part after the prefix).
const char* RealPath(const char* path) {
  return std::strncmp(path, kPrefix, kPrefixLength) == 0 ? path + kPrefixLength : path;
}

VSILFILE* File(void* handle) {
  return static_cast<VSILFILE*>(handle);
}

int Stat(void*, const char* path, VSIStatBufL* info, int flags) {
  return VSIStatExL(RealPath(path), info, flags);
}

int Unlink(void*, const char* path) {
  return VSIUnlink(RealPath(path));
}

int Rename(void*, const char* from, const char* to) {
  return VSIRename(RealPath(from), RealPath(to));
}

int Mkdir(void*, const char* path, long mode) {
  return VSIMkdir(RealPath(path), mode);
}

int Rmdir(void*, const char* path) {
  return VSIRmdir(RealPath(path));
}

char** ReadDir(void*, const char* path, int max_files) {
  return VSIReadDirEx(RealPath(path), max_files);
}

// A file the driver cannot create is a failure too: the shapefile driver
// goes on without its .prj when that one cannot be made. Opening an existing
// file for update ("r+") is also how drivers probe for one, and not counted.
void* Open(void*, const char* path, const char* access) {
  errno = 0;
  VSILFILE* file = VSIFOpenL(RealPath(path), access);
  if (file == nullptr && std::strpbrk(access, "wa") != nullptr) NoteFailure();
  return file;
}

vsi_l_offset Tell(void* handle) {
  return VSIFTellL(File(handle));
}

int Seek(void* handle, vsi_l_offset offset, int whence) {
  return VSIFSeekL(File(handle), offset, whence);
}

size_t Read(void* handle, void* buffer, size_t size, size_t count) {
  return VSIFReadL(buffer, size, count, File(handle));
}

int Eof(void* handle) {
  return VSIFEofL(File(handle));
}

size_t Write(void* handle, const void* buffer, size_t size, size_t count) {
  errno = 0;
  const size_t written = VSIFWriteL(buffer, size, count, File(handle));
  if (written != count) NoteFailure();
  return written;
}

int Flush(void* handle) {
  errno = 0;
  const int result = VSIFFlushL(File(handle));
  if (result != 0) NoteFailure();
  return result;
}

int Truncate(void* handle, vsi_l_offset size) {
  errno = 0;
  const int result = VSIFTruncateL(File(handle), size);
  if (result != 0) NoteFailure();
  return result;
}

// A stdio stream reports a full disk here at the latest, when it writes out
// its buffer.
int Close(void* handle) {
  errno = 0;
  const int result = VSIFCloseL(File(handle));
  if (result != 0) NoteFailure();
  return result;
}

void InstallWatch() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  VSIFilesystemPluginCallbacksStruct* calls = VSIAllocFilesystemPluginCallbacksStruct();
  calls->stat = Stat;
  calls->unlink = Unlink;
  calls->rename = Rename;
  calls->mkdir = Mkdir;
  calls->rmdir = Rmdir;
  calls->read_dir = ReadDir;
  calls->open = Open;
  calls->tell = Tell;
  calls->seek = Seek;
  calls->read = Read;
  calls->eof = Eof;
  calls->write = Write;
  calls->flush = Flush;
  calls->truncate = Truncate;
  calls->close = Close;
  // Kept for the process: the handler works from these calls.
  VSIInstallPluginHandler(kPrefix, calls);
}

}  // namespace

std::string WatchedPath(const std::string& path) {
  InstallWatch();
  return kPrefix + path;
}

int WatchedWriteFailure() {
  return first_failure;
}
