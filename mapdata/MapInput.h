#pragma once

#include <cstddef>
#include <cstdint>

#include "common/InputFile.h"
#include "common/RecordStream.h"
#include "mapdata/RecordDecoding.h"

namespace mapdata {

// The one reading of a map file's records: the header, the test for whole
// records, the point records block by block or one decoded point at a
// time (with the ZM0 polyline-start rule, which needs to know the first
// point), and the faults of reading and closing. It returns faults and
// never stops; each tool words them.

enum class MapFaultKind {
  kNone,
  kHeaderUnreadable,  // the header could not be read
  kTooShort,          // the file is shorter than its header
  kPartialRecord,     // bytes after the last whole record
  kReadFailed,        // a read of the records failed (errno in `error`)
  kCloseFailed,       // closing failed (errno in `error`): what was read is in doubt
};

struct MapFault {
  MapFaultKind kind = MapFaultKind::kNone;
  int error = 0;
};

struct MapInput {
  const common::InputFile* file = nullptr;
  MapHeader header;
  common::RecordStream stream;
  bool first_point = true;  // no point decoded yet
};

// Reads the header of `file` in `form` and starts the stream at the first
// point record; `block_bytes` as for StartRecordStream. A fault only when
// the header cannot be read: a short file is told by WholeRecordsFault.
MapFault StartMapInput(MapInput& in, const common::InputFile& file, MapForm form,
                       std::size_t block_bytes = common::kRecordBlockBytes);

// kTooShort, kPartialRecord or none: what the size says before any record
// is read, for the readers that take only sound files.
MapFault WholeRecordsFault(const MapInput& in);

// The next block of whole point records (0 at the end or after a failed
// read), for the scans that work on the bytes.
std::size_t ReadMapBlock(MapInput& in, const unsigned char*& records);

// Decodes a record of the block just read as the next point of the file.
void DecodeNextPoint(MapInput& in, const unsigned char* record, MapPoint& point);
// The same for a ZM0 record's latitude field alone.
Zm0Latitude ReadNextZm0Latitude(MapInput& in, const unsigned char* record);

// Hands every point record to `each(record, point)`, decoded, and returns
// how many.
template <typename Each>
std::uint64_t ForEachMapPoint(MapInput& in, Each each) {
  std::uint64_t count = 0;
  const unsigned char* r = nullptr;
  const std::size_t size = RecordSize(in.header.form);
  MapPoint point;
  for (std::size_t n; (n = ReadMapBlock(in, r)) != 0;) {
    count += n;
    for (std::size_t i = 0; i < n; ++i, r += size) {
      DecodeNextPoint(in, r, point);
      each(r, point);
    }
  }
  return count;
}

// After the last block: a failed read, else the trailing bytes of a short
// last record. The file stays open.
MapFault EndMapInput(const MapInput& in);
// Closes the file and returns the first fault of the reading: a failed
// read, bytes after the last whole record, or a failed close.
MapFault FinishMapInput(MapInput& in, common::InputFile& file);

}  // namespace mapdata
