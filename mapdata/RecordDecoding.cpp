/*
 * Decodes map files of the three record forms. ReadMapHeader fills a MapHeader from the first
 * record or records and counts the whole point records after them. DecodeMapPoint then turns each
 * point record into a MapPoint using that header. For ZM0, ReadZm0Latitude uses the header's
 * latitude fields to tell a marked polyline start from a plain point, so the header must be read
 * before any ZM0 point is decoded.
 */
#include "mapdata/RecordDecoding.h"

#include <cstdlib>

#include "common/ByteOrder.h"

using common::Extended;
using common::ExtendedConstant;
using common::ExtendedFromDouble;
using common::ExtendedFromInt64;
using common::InputFile;
using common::ReadAt;
using common::Real6ToExtended;

namespace mapdata {

namespace {

// ZM0 fields are hundredths of a degree.
constexpr Extended kHundred = ExtendedConstant(100, 0);

}  // namespace

bool ReadMapHeader(const InputFile& file, MapForm form, MapHeader& header) {
  // Reset first, so a short file or a failed read leaves no values from an earlier header.
  header = MapHeader{};
  header.form = form;
  const std::size_t record = RecordSize(form);
  const std::size_t header_bytes = record * HeaderRecords(form);
  // A file shorter than the header is no error: complete is false, point_records is 0 and the call
  // still returns true; only a failed read returns false. A trailing partial record is not
  // counted: with 37-byte records and one header record, a 121-byte file gives (121 - 37) / 37 = 2
  // points.
  header.complete = file.size >= header_bytes;
  header.point_records = file.size >= header_bytes ? (file.size - header_bytes) / record : 0;
  if (!header.complete) return true;
  if (!ReadAt(file, 0, header.bytes, header_bytes)) return false;
  const unsigned char* b = header.bytes;
  switch (form) {
    case MapForm::kZm3:
      header.flag = RecordFlag(b);
      header.min_lon = ExtendedFromDouble(Zm3Slot(b, kMinLonSlot));
      header.min_lat = ExtendedFromDouble(Zm3Slot(b, kMinLatSlot));
      header.max_lon = ExtendedFromDouble(Zm3Slot(b, kMaxLonSlot));
      header.max_lat = ExtendedFromDouble(Zm3Slot(b, kMaxLatSlot));
      break;
    case MapForm::kZm2:
      header.flag = RecordFlag(b);
      header.min_lon = Real6ToExtended(Zm2Slot(b, kMinLonSlot));
      header.min_lat = Real6ToExtended(Zm2Slot(b, kMinLatSlot));
      header.max_lon = Real6ToExtended(Zm2Slot(b, kMaxLonSlot));
      header.max_lat = Real6ToExtended(Zm2Slot(b, kMaxLatSlot));
      break;
    case MapForm::kZm0:
      // Two records: (min lon, min lat) and (max lon, max lat).
      header.zm0_fields[0] = Zm0LongitudeField(b);
      header.zm0_fields[1] = Zm0LatitudeField(b);
      header.zm0_fields[2] = Zm0LongitudeField(b + kZm0RecordSize);
      header.zm0_fields[3] = Zm0LatitudeField(b + kZm0RecordSize);
      header.min_lon = Zm0Degrees(header.zm0_fields[0]);
      header.min_lat = Zm0Degrees(header.zm0_fields[1]);
      header.max_lon = Zm0Degrees(header.zm0_fields[2]);
      header.max_lat = Zm0Degrees(header.zm0_fields[3]);
      break;
  }
  return true;
}

Zm0Latitude ReadZm0Latitude(std::int16_t field, const MapHeader& header, bool first_point) {
  // These are the two readings of the field, as stored and with the polyline mark taken off; the
  // tests below pick one.
  const Zm0Latitude continuation{false, field};
  const Zm0Latitude start{true, field - kZm0PolylineMark};
  if (field > kZm0LatitudeLimit) return start;
  // The start reading would not fit 16 bits, so the field can only be a continuation.
  if (start.hundredths < -32768) return continuation;
  const std::int32_t low = header.zm0_fields[1], high = header.zm0_fields[3];
  const bool fits_continuation = continuation.hundredths >= low && continuation.hundredths <= high;
  const bool fits_start = start.hundredths >= low && start.hundredths <= high;
  // The header's latitude range decides when exactly one reading falls inside it: field 11500
  // reads as 115 degrees or as a start at -85, and a range of -90 to 60 keeps only the start.
  if (fits_continuation != fits_start) return fits_start ? start : continuation;
  const bool continuation_on_earth = std::abs(continuation.hundredths) <= 9000;
  const bool start_on_earth = std::abs(start.hundredths) <= 9000;
  if (continuation_on_earth != start_on_earth) return start_on_earth ? start : continuation;
  // Both readings still tie, so only the file's first point is read as a start.
  return first_point ? start : continuation;
}

Extended Zm0Degrees(std::int32_t hundredths) {
  return ExtendedFromInt64(hundredths) / kHundred;
}

void DecodeMapPoint(const unsigned char* r, const MapHeader& header, bool first_point,
                    MapPoint& point) {
  switch (header.form) {
    case MapForm::kZm3:
      point.flag = RecordFlag(r);
      // Flag 1 alone marks a start; any other flag value is a continuation.
      point.starts_polyline = point.flag == 1;
      point.longitude = ExtendedFromDouble(Zm3Slot(r, kLongitudeSlot));
      point.latitude = ExtendedFromDouble(Zm3Slot(r, kLatitudeSlot));
      point.has_derived = true;
      point.mercator = ExtendedFromDouble(Zm3Slot(r, kMercatorSlot));
      point.x = ExtendedFromDouble(Zm3Slot(r, kMercatorSlot + 1));
      point.y = ExtendedFromDouble(Zm3Slot(r, kMercatorSlot + 2));
      point.z = ExtendedFromDouble(Zm3Slot(r, kMercatorSlot + 3));
      return;
    case MapForm::kZm2:
      point.flag = RecordFlag(r);
      point.starts_polyline = point.flag == 1;
      point.longitude = Real6ToExtended(Zm2Slot(r, kLongitudeSlot));
      point.latitude = Real6ToExtended(Zm2Slot(r, kLatitudeSlot));
      point.has_derived = true;
      point.mercator = Real6ToExtended(Zm2Slot(r, kMercatorSlot));
      point.x = Real6ToExtended(Zm2Slot(r, kMercatorSlot + 1));
      point.y = Real6ToExtended(Zm2Slot(r, kMercatorSlot + 2));
      point.z = Real6ToExtended(Zm2Slot(r, kMercatorSlot + 3));
      return;
    case MapForm::kZm0: {
      const Zm0Latitude latitude = ReadZm0Latitude(Zm0LatitudeField(r), header, first_point);
      // ZM0 stores no flag or derived fields, and mercator, x, y and z are not written, so they
      // keep whatever the caller's point held.
      point.flag = 0;
      point.starts_polyline = latitude.starts_polyline;
      point.longitude = Zm0Degrees(Zm0LongitudeField(r));
      point.latitude = Zm0Degrees(latitude.hundredths);
      point.zm0_latitude = latitude.hundredths;
      point.has_derived = false;
      return;
    }
  }
}

}  // namespace mapdata
