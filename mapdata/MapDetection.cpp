/*
 * Tells map files apart by their content. ZM3 and ZM2 are recognised from the header's flag byte
 * and zero spare slots alone. ZM0 has no signature, so a file is taken for ZM0 only after a full
 * pass over its records. FitsZm0Exactly first rejects a header outside the writer's limits, then
 * reads the header through ReadMapHeader and rebuilds the bounding box from every point record.
 */
#include "mapdata/MapDetection.h"

#include <algorithm>

#include "common/ByteOrder.h"
#include "common/RecordStream.h"
#include "mapdata/RecordDecoding.h"

using common::ForEachRecord;
using common::InputFile;
using common::RecordStream;

namespace mapdata {

namespace {

bool AllZero(const unsigned char* bytes, std::size_t count) {
  return std::all_of(bytes, bytes + count, [](unsigned char b) { return b == 0; });
}

// The two header records are read as a minimum pair and a maximum pair: each minimum must be at
// most its maximum, and all four values must lie within the ZM0 limits.
bool Zm0HeaderPlausible(const unsigned char* head) {
  const std::int16_t min_lon = Zm0LongitudeField(head), min_lat = Zm0LatitudeField(head);
  const std::int16_t max_lon = Zm0LongitudeField(head + kZm0RecordSize);
  const std::int16_t max_lat = Zm0LatitudeField(head + kZm0RecordSize);
  return min_lon <= max_lon && min_lat <= max_lat && min_lat >= -kZm0LatitudeLimit &&
         max_lat <= kZm0LatitudeLimit && min_lon >= -kZm0LongitudeLimit &&
         max_lon <= kZm0LongitudeLimit;
}

}  // namespace

bool FitsZm0Exactly(const InputFile& file, const unsigned char* head) {
  if (!Zm0HeaderPlausible(head)) return false;
  MapHeader header;
  if (!ReadMapHeader(file, MapForm::kZm0, header) || !header.complete) return false;
  Zm0FieldBox box = kZm0FieldBoxStart;
  RecordStream stream;
  bool first = true;
  // Streaming skips the two header records; `first` is true for the first point record only, which
  // ReadZm0Latitude needs in order to read that record's latitude field.
  ForEachRecord(stream, file, kZm0RecordSize, 2, [&](const unsigned char* r) {
    TakeIntoBox(box, ReadZm0Latitude(Zm0LatitudeField(r), header, first).hundredths,
                std::int32_t{Zm0LongitudeField(r)});
    first = false;
  });
  // A read error or a short last record rejects the file, and so does any difference between the
  // rebuilt box and the header's four fields.
  return stream.error == 0 && stream.trailing_bytes == 0 && box.min_lon == header.zm0_fields[0] &&
         box.min_lat == header.zm0_fields[1] && box.max_lon == header.zm0_fields[2] &&
         box.max_lat == header.zm0_fields[3];
}

// The writers always put zeros in the last two header slots, the
// placeholder of a stopped run included.
bool HasWritersZm3Header(const unsigned char* head, std::size_t have) {
  // The flag byte and the length are tested before the spare slots are read.
  return head[0] == kZm3HeaderFlag && have >= kZm3RecordSize &&
         AllZero(Zm3SlotAt(head, kSpareSlot), 4 * kSpareSlots);
}

bool HasWritersZm2Header(const unsigned char* head, std::size_t have) {
  return head[0] == kZm2HeaderFlag && have >= kZm2RecordSize &&
         AllZero(Zm2SlotAt(head, kSpareSlot), 6 * kSpareSlots);
}

}  // namespace mapdata
