#include "mapdata/RecordDecoding.h"

#include <cstdlib>

#include "common/ByteOrder.h"

namespace {

// ZM0 fields are hundredths of a degree.
constexpr Extended kHundred = ExtendedConstant(100, 0);

}  // namespace

bool ReadMapHeader(const InputFile& file, MapForm form, MapHeader& header) {
  header = MapHeader{};
  header.form = form;
  const std::size_t record = RecordSize(form);
  const std::size_t header_bytes = record * HeaderRecords(form);
  header.complete = file.size >= header_bytes;
  header.point_records = file.size >= header_bytes ? (file.size - header_bytes) / record : 0;
  if (!header.complete) return true;
  if (!ReadAt(file, 0, header.bytes, header_bytes)) return false;
  const unsigned char* b = header.bytes;
  switch (form) {
    case MapForm::kZm3:
      header.flag = b[0];
      header.min_lon = ExtendedFromDouble(GetSingle(b + 1));
      header.min_lat = ExtendedFromDouble(GetSingle(b + 5));
      header.max_lon = ExtendedFromDouble(GetSingle(b + 9));
      header.max_lat = ExtendedFromDouble(GetSingle(b + 13));
      break;
    case MapForm::kZm2:
      header.flag = b[0];
      header.min_lon = Real6ToExtended(GetReal6(b + 1));
      header.min_lat = Real6ToExtended(GetReal6(b + 7));
      header.max_lon = Real6ToExtended(GetReal6(b + 13));
      header.max_lat = Real6ToExtended(GetReal6(b + 19));
      break;
    case MapForm::kZm0:
      for (int i = 0; i < 4; ++i) header.zm0_fields[i] = GetI16Le(b + 2 * i);
      header.min_lon = ExtendedFromInt64(header.zm0_fields[0]) / kHundred;
      header.min_lat = ExtendedFromInt64(header.zm0_fields[1]) / kHundred;
      header.max_lon = ExtendedFromInt64(header.zm0_fields[2]) / kHundred;
      header.max_lat = ExtendedFromInt64(header.zm0_fields[3]) / kHundred;
      break;
  }
  return true;
}

Zm0Latitude ReadZm0Latitude(std::int16_t field, const MapHeader& header, bool first_point) {
  const Zm0Latitude continuation{false, field};
  const Zm0Latitude start{true, field - kZm0PolylineMark};
  if (field > kZm0LatitudeLimit) return start;
  if (start.hundredths < -32768) return continuation;
  const std::int32_t low = header.zm0_fields[1], high = header.zm0_fields[3];
  const bool fits_continuation = continuation.hundredths >= low && continuation.hundredths <= high;
  const bool fits_start = start.hundredths >= low && start.hundredths <= high;
  if (fits_continuation != fits_start) return fits_start ? start : continuation;
  const bool continuation_on_earth = std::abs(continuation.hundredths) <= 9000;
  const bool start_on_earth = std::abs(start.hundredths) <= 9000;
  if (continuation_on_earth != start_on_earth) return start_on_earth ? start : continuation;
  return first_point ? start : continuation;
}

void DecodeMapPoint(const unsigned char* r, const MapHeader& header, bool first_point,
                    MapPoint& point) {
  switch (header.form) {
    case MapForm::kZm3:
      point.flag = r[0];
      point.starts_polyline = r[0] == 1;
      point.longitude = ExtendedFromDouble(GetSingle(r + 1));
      point.latitude = ExtendedFromDouble(GetSingle(r + 5));
      point.has_derived = true;
      point.mercator = ExtendedFromDouble(GetSingle(r + 9));
      point.x = ExtendedFromDouble(GetSingle(r + 13));
      point.y = ExtendedFromDouble(GetSingle(r + 17));
      point.z = ExtendedFromDouble(GetSingle(r + 21));
      return;
    case MapForm::kZm2:
      point.flag = r[0];
      point.starts_polyline = r[0] == 1;
      point.longitude = Real6ToExtended(GetReal6(r + 1));
      point.latitude = Real6ToExtended(GetReal6(r + 7));
      point.has_derived = true;
      point.mercator = Real6ToExtended(GetReal6(r + 13));
      point.x = Real6ToExtended(GetReal6(r + 19));
      point.y = Real6ToExtended(GetReal6(r + 25));
      point.z = Real6ToExtended(GetReal6(r + 31));
      return;
    case MapForm::kZm0: {
      const Zm0Latitude latitude = ReadZm0Latitude(GetI16Le(r + 2), header, first_point);
      point.flag = 0;
      point.starts_polyline = latitude.starts_polyline;
      point.longitude = ExtendedFromInt64(GetI16Le(r)) / kHundred;
      point.latitude = ExtendedFromInt64(latitude.hundredths) / kHundred;
      point.has_derived = false;
      return;
    }
  }
}
