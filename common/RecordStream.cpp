/*
 * Reads a file of fixed-size records block by block through one reusable buffer. StartRecordStream
 * sizes the buffer to a whole number of records and sets the first record. Each ReadRecordBlock
 * reads at that record's offset, up to the size recorded in the InputFile, hands back the whole
 * records and advances. It also stores any read errno, or the bytes of an incomplete last record,
 * in the stream.
 */
#include "common/RecordStream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace common {

void StartRecordStream(RecordStream& stream, const InputFile& file, std::size_t record_size,
                       std::uint64_t first_record, std::size_t block_bytes) {
  stream.file = &file;
  stream.record_size = record_size;
  stream.next_record = first_record;
  stream.trailing_bytes = 0;
  stream.error = 0;
  // Example: 65536 bytes of 24-byte records gives 2730 records, 65520 bytes; a record larger than
  // block_bytes still gets one record per block.
  const std::size_t per_block = std::max<std::size_t>(1, block_bytes / record_size);
  stream.block.resize(per_block * record_size);
}

std::size_t ReadRecordBlock(RecordStream& stream, const unsigned char*& records) {
  // After a failed read, every later call returns 0.
  if (stream.error != 0) return 0;
  const std::uint64_t offset = stream.next_record * stream.record_size;
  const std::uint64_t size = stream.file->size;
  if (offset >= size) return 0;
  const std::uint64_t left = size - offset;
  const std::size_t wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>(left, stream.block.size()));
  std::size_t got = 0;
  while (got < wanted) {
    const ssize_t n = pread(stream.file->fd, stream.block.data() + got, wanted - got,
                            static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      stream.error = errno;
      return 0;
    }
    if (n == 0) break;  // the file shrank while being read
    got += static_cast<std::size_t>(n);
  }
  const std::size_t count = got / stream.record_size;
  // Fewer bytes than one record means the end; those bytes are the trailing count.
  if (count == 0) {
    stream.trailing_bytes = got;
    return 0;
  }
  // trailing_bytes is set only when this block reaches the end. Example: with 100 bytes left and
  // 24-byte records, 100 bytes are read, 4 records are returned and 4 bytes trail.
  if (got < stream.block.size() || got == left) {
    stream.trailing_bytes = got - count * stream.record_size;
  }
  records = stream.block.data();
  stream.next_record += count;
  return count;
}

}  // namespace common
