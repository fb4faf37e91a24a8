#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace common {

// A file of fixed-size records. Writes are gathered in a buffer and handed
// to the system in large pieces; every seek, close and process stop writes
// the buffer out first, and a short write is recorded as error 101 at the
// latest there. A record at least as large as the buffer is written
// directly. Failures are recorded as the pending I/O error; these operations
// run even while an error is pending.
struct RecordFile {
  int fd = -1;
  std::string name;
  std::size_t record_size = 1;
  std::uint64_t position = 0;  // byte offset of the next read or write
  // Write buffer: bytes for [buffer_start, buffer_start + buffer_fill).
  std::unique_ptr<unsigned char[]> buffer;
  std::uint64_t buffer_start = 0;
  std::size_t buffer_fill = 0;
  RecordFile* next_open = nullptr;  // the list of open files, for stops
};

constexpr std::size_t kRecordBufferSize = 32 * 1024;

enum class OpenAccess { kReadWrite, kReadOnly };

// A name holding a NUL byte is not found (2).
// Creates the file (replacing any file of that name) open for writing at 0.
void CreateRecordFile(RecordFile& file, std::string_view name, std::size_t record_size);
// Opens an existing file at position 0.
void OpenRecordFile(RecordFile& file, std::string_view name, std::size_t record_size,
                    OpenAccess access = OpenAccess::kReadWrite);
// Writes one record at the current position and advances by the record size.
void WriteRecord(RecordFile& file, const void* record);
// Reads up to `count` records; returns the number of whole records read.
std::size_t ReadRecords(RecordFile& file, void* dest, std::size_t count);
// Moves to record k (from 0).
void SeekRecord(RecordFile& file, std::uint64_t k);
// Size of the file in records, and the current position in records.
std::uint64_t RecordFileSize(RecordFile& file);
std::uint64_t RecordPosition(const RecordFile& file);
void CloseRecordFile(RecordFile& file);

// Writes out the buffers of every open record file; returns the first error
// number met, 0 when all went well. Stops call this.
std::uint16_t FlushAllRecordFiles();
// Async-signal-safe variant for the interrupt handler: best effort, no
// error reporting.
void FlushAllRecordFilesOnSignal();

}  // namespace common
