#include <cstdint>

#include "common/RecordFile.h"
#include "common/Stops.h"
#include "gridprep/LittleEndian.h"
#include "gridprep/OutputName.h"
#include "gridprep/PointDerivation.h"
#include "gridprep/RangeError.h"
#include "gridprep/RawPoints.h"
#include "gridprep/Writers.h"

namespace {

constexpr std::size_t kZm2RecordSize = 37;
constexpr std::uint8_t kZm2HeaderFlag = 255;

// The ZM3 layout with six-byte reals: pen flag, then longitude, latitude,
// Mercator ordinate, x, y, z; the header has flag 255 and min lon, min lat,
// max lon, max lat and two zeros.
struct Zm2Record {
  std::uint8_t flag = 0;
  Real6 values[6] = {};
};

void PutZm2Record(RecordFile& file, const Zm2Record& record) {
  unsigned char bytes[kZm2RecordSize];
  unsigned char* out = PutU8(bytes, record.flag);
  for (const Real6& value : record.values) out = PutReal6(out, value);
  WriteRecord(file, bytes);
  CheckIo();
}

// 9000.0 and -9000.0 as six-byte reals.
constexpr Real6 kBoxStartLow = {0x8E, 0x00, 0x00, 0x00, 0xA0, 0x0C};
constexpr Real6 kBoxStartHigh = {0x8E, 0x00, 0x00, 0x00, 0xA0, 0x8C};

struct Zm2Box {
  Real6 min_lat = kBoxStartLow, min_lon = kBoxStartLow;
  Real6 max_lat = kBoxStartHigh, max_lon = kBoxStartHigh;
};

// Compared as numbers, stored as the point's own six bytes.
void TakeIntoBox(Zm2Box& box, const Real6& latitude, const Real6& longitude) {
  if (Real6Less(latitude, box.min_lat)) box.min_lat = latitude;
  if (Real6Less(box.max_lat, latitude)) box.max_lat = latitude;
  if (Real6Less(longitude, box.min_lon)) box.min_lon = longitude;
  if (Real6Less(box.max_lon, longitude)) box.max_lon = longitude;
}

void ConvertZm2Point(RecordFile& file, Zm2Box& box, const RawPoint& point) {
  Real6 latitude{};
  Real6 longitude{};
  Real6Derivation derived;
  if (!ExtendedToReal6(point.latitude, latitude) || !ExtendedToReal6(point.longitude, longitude) ||
      !DeriveReal6Point(latitude, longitude, derived)) {
    StopWithRangeError(file, point.point_number, point.latitude, point.longitude);
  }
  TakeIntoBox(box, latitude, longitude);
  const Zm2Record record{point.starts_polyline ? std::uint8_t{1} : std::uint8_t{0},
                         {longitude, latitude, derived.mercator, derived.x, derived.y, derived.z}};
  PutZm2Record(file, record);
}

}  // namespace

void WriteZm2File(std::string_view raw_name, TextInput& raw_file) {
  RecordFile file;
  CreateRecordFile(file, OutputFileName(raw_name, ".ZM2"), kZm2RecordSize);
  CheckIo();
  // Record 0 stays flag 255 and zeros until the last point is in.
  PutZm2Record(file, Zm2Record{kZm2HeaderFlag, {}});
  Zm2Box box;
  ReadRawPoints(raw_file, [&](const RawPoint& point) { ConvertZm2Point(file, box, point); });
  SeekRecord(file, 0);
  CheckIo();
  PutZm2Record(file, Zm2Record{kZm2HeaderFlag,
                               {box.min_lon, box.min_lat, box.max_lon, box.max_lat, {}, {}}});
  CloseRecordFile(file);
  CheckIo();
}
