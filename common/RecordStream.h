#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/InputFile.h"

namespace common {

// Reads whole records from a starting record on, one block at a time, with
// a fixed-size buffer whatever the file's size.
struct RecordStream {
  const InputFile* file = nullptr;
  std::size_t record_size = 1;
  std::uint64_t next_record = 0;
  std::uint64_t trailing_bytes = 0;  // bytes after the last whole record, known at the end
  int error = 0;                     // errno of a failed read
  std::vector<unsigned char> block;
};

// About 64 KiB of whole records per read: large enough that the system
// calls do not show, small enough to stay in the cache.
constexpr std::size_t kRecordBlockBytes = 64 * 1024;

void StartRecordStream(RecordStream& stream, const InputFile& file, std::size_t record_size,
                       std::uint64_t first_record, std::size_t block_bytes = kRecordBlockBytes);
// The next block of whole records: returns how many (0 at the end or after
// a read error) and points `records` at the first. The index of the first
// is stream.next_record before the call.
std::size_t ReadRecordBlock(RecordStream& stream, const unsigned char*& records);

// Hands each record of `file` from record `first_record` on to `each` (a
// pointer to its bytes), reading block by block, and returns how many it
// handed on; `stream` tells afterwards how the file ended (trailing bytes,
// read error).
template <typename Each>
std::uint64_t ForEachRecord(RecordStream& stream, const InputFile& file, std::size_t record_size,
                            std::uint64_t first_record, Each each) {
  StartRecordStream(stream, file, record_size, first_record);
  std::uint64_t count = 0;
  const unsigned char* r = nullptr;
  for (std::size_t n; (n = ReadRecordBlock(stream, r)) != 0;) {
    count += n;
    for (std::size_t i = 0; i < n; ++i, r += record_size) each(r);
  }
  return count;
}

}  // namespace common
