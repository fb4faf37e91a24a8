/*
 * Gives files of fixed-size records, read and written at a byte position that this code keeps
 * itself. Writes gather in a buffer covering bytes from buffer_start. Reads, seeks, size queries
 * and close flush that buffer first, so the system sees every write before any of them. Open files
 * sit on a linked list that the stop paths walk to write out pending buffers. Signal fences keep
 * the compiler's order of list and buffer updates, so a handler that interrupts one meets
 * consistent fields. Failures go to SetIoError, not to return values.
 */
#include "common/RecordFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "common/FileCalls.h"
#include "common/FileNames.h"
#include "common/IoError.h"
#include "common/WriteAll.h"

namespace common {

namespace {

// Open files, newest first, so that every stop can write out their buffers.
RecordFile* open_files = nullptr;

// next_open is set before the head is published, so a handler walking the list never meets a
// half-linked file.
void Register(RecordFile& file) {
  file.next_open = open_files;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  open_files = &file;
}

void Unregister(RecordFile& file) {
  // Walking a pointer to each link lets the head and inner links be removed the same way; a file
  // not on the list is left as it is.
  for (RecordFile** link = &open_files; *link; link = &(*link)->next_open) {
    if (*link == &file) {
      *link = file.next_open;
      break;
    }
  }
  file.next_open = nullptr;
}

bool CheckOpen(const RecordFile& file) {
  if (file.fd >= 0) return true;
  SetIoError(err::kFileNotOpen);
  return false;
}

// Writes all of `data` at `offset`. Returns the error number, 0 on success.
// A write that makes no progress is a full disk.
std::uint16_t WriteAt(int fd, const unsigned char* data, std::size_t size, std::uint64_t offset) {
  const int result = WriteAllAt(fd, data, size, offset);
  if (result == 0) return 0;
  // A write that makes no progress counts as a full disk; any other failure maps from its errno.
  if (result == kWriteNoProgress) return err::kDiskWrite;
  return ErrorNumberFromErrno(result);
}

// The buffer is cleared before its start moves on, so an interrupt that
// arrives in between writes nothing twice and nothing out of place.
std::uint16_t FlushBuffer(RecordFile& file) {
  // An empty buffer writes nothing and reports 0.
  if (file.buffer_fill == 0) return 0;
  const std::size_t size = file.buffer_fill;
  const std::uint16_t error = WriteAt(file.fd, file.buffer.get(), size, file.buffer_start);
  // The bytes leave the buffer whether or not the write worked; only the error number tells of a
  // failure.
  file.buffer_fill = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  file.buffer_start += size;
  return error;
}

void OpenWith(RecordFile& file, std::string_view name, std::size_t record_size, int flags) {
  // Reopening an open file first closes it, which flushes its buffer.
  if (file.fd >= 0) CloseRecordFile(file);
  file.name = std::string(name);
  // A record size of 0 becomes 1, so the divisions by record_size below never divide by zero.
  file.record_size = record_size == 0 ? 1 : record_size;
  file.position = 0;
  file.buffer_start = 0;
  file.buffer_fill = 0;
  // The system would stop at a NUL byte and open, or replace, another file.
  if (name.find('\0') != std::string_view::npos) {
    SetIoError(err::kFileNotFound);
    return;
  }
  const std::string path = ResolveFileName(name);
  const int fd = OpenRetrying(path.c_str(), flags | O_CLOEXEC, 0666);
  // On failure fd stays -1, so every later call reports kFileNotOpen.
  if (fd < 0) {
    SetIoError(OpenErrorNumber(errno, path));
    return;
  }
  file.fd = fd;
  Register(file);
}

}  // namespace

void CreateRecordFile(RecordFile& file, std::string_view name, std::size_t record_size) {
  OpenWith(file, name, record_size, O_WRONLY | O_CREAT | O_TRUNC);
}

void OpenRecordFile(RecordFile& file, std::string_view name, std::size_t record_size,
                    OpenAccess access) {
  OpenWith(file, name, record_size, access == OpenAccess::kReadOnly ? O_RDONLY : O_RDWR);
}

void WriteRecord(RecordFile& file, const void* record) {
  if (!CheckOpen(file)) return;
  const auto* bytes = static_cast<const unsigned char*>(record);
  const std::size_t size = file.record_size;
  // A record at least as large as the buffer goes straight to the file, after the buffered bytes
  // that precede it; buffer_start then follows position, so the empty buffer starts there.
  if (size >= kRecordBufferSize) {
    SetIoError(FlushBuffer(file));
    SetIoError(WriteAt(file.fd, bytes, size, file.position));
    file.position += size;
    file.buffer_start = file.position;
    return;
  }
  if (!file.buffer) file.buffer.reset(new unsigned char[kRecordBufferSize]);
  // An empty buffer starts at the current position, which a seek may have moved.
  if (file.buffer_fill == 0) file.buffer_start = file.position;
  // While appending, buffer_start + buffer_fill equals position, so after a flush the buffer
  // continues at position. Example: with record size 100 and 32700 bytes held, 32800 > 32768, so
  // the buffer is flushed and the record lands at offset 0 of it.
  if (file.buffer_fill + size > kRecordBufferSize) SetIoError(FlushBuffer(file));
  std::memcpy(file.buffer.get() + file.buffer_fill, bytes, size);
  // The bytes are copied before buffer_fill counts them, so a flush from a handler never writes
  // uncopied bytes.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  file.buffer_fill += size;
  file.position += size;
}

std::size_t ReadRecords(RecordFile& file, void* dest, std::size_t count) {
  if (!CheckOpen(file)) return 0;
  // Flushes first, so the read sees records still held in the buffer.
  SetIoError(FlushBuffer(file));
  auto* out = static_cast<unsigned char*>(dest);
  const std::size_t wanted = count * file.record_size;
  std::size_t got = 0;
  while (got < wanted) {
    const ssize_t n =
        ::pread(file.fd, out + got, wanted - got, static_cast<off_t>(file.position + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetIoError(ErrorNumberFromErrno(errno));
      break;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // A partial record is neither counted nor passed: with record size 10, reading 25 bytes returns
  // 2 and moves position by 20.
  const std::size_t records = got / file.record_size;
  file.position += records * file.record_size;
  return records;
}

void SeekRecord(RecordFile& file, std::uint64_t k) {
  if (!CheckOpen(file)) return;
  SetIoError(FlushBuffer(file));
  file.position = k * file.record_size;
}

std::uint64_t RecordFileSize(RecordFile& file) {
  if (!CheckOpen(file)) return 0;
  SetIoError(FlushBuffer(file));
  struct stat info {};
  if (fstat(file.fd, &info) != 0) {
    SetIoError(ErrorNumberFromErrno(errno));
    return 0;
  }
  // A partial record at the end of the file is not counted.
  return static_cast<std::uint64_t>(info.st_size) / file.record_size;
}

std::uint64_t RecordPosition(const RecordFile& file) {
  return file.position / file.record_size;
}

void CloseRecordFile(RecordFile& file) {
  if (!CheckOpen(file)) return;
  SetIoError(FlushBuffer(file));
  // Unregisters before closing, so the stop paths never flush to a closed descriptor.
  Unregister(file);
  if (const int error = CloseReporting(file.fd)) SetIoError(ErrorNumberFromErrno(error));
  file.fd = -1;
}

std::uint16_t FlushAllRecordFiles() {
  std::uint16_t first_error = 0;
  for (RecordFile* file = open_files; file; file = file->next_open) {
    const std::uint16_t error = FlushBuffer(*file);
    // Goes on flushing the other files after a failure; only the first error number is returned.
    if (first_error == 0) first_error = error;
  }
  return first_error;
}

void FlushAllRecordFilesOnSignal() {
  for (RecordFile* file = open_files; file; file = file->next_open) {
    // Ignores the write's result and leaves buffer_fill and buffer_start as they are.
    if (file->buffer_fill > 0) {
      WriteAllAt(file->fd, file->buffer.get(), file->buffer_fill, file->buffer_start);
    }
  }
}

}  // namespace common
