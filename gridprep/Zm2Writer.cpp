#include <cstdint>

#include "common/ByteOrder.h"
#include "common/MapFile.h"
#include "common/RecordFile.h"
#include "common/Stops.h"
#include "gridprep/OutputName.h"
#include "gridprep/PointDerivation.h"
#include "gridprep/RawPoints.h"
#include "gridprep/Stops.h"
#include "gridprep/StoredReal6.h"
#include "gridprep/Writers.h"

namespace {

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

void ConvertZm2Point(RecordFile& file, Real6Box& box, const RawPoint& point) {
  StoredReal6 latitude;
  StoredReal6 longitude;
  Real6Derivation derived;
  if (!StoreReal6(point.latitude, latitude) || !StoreReal6(point.longitude, longitude) ||
      !DeriveReal6Point(latitude.value, longitude.value, derived)) {
    StopWithRangeError(file, point.point_number, point.latitude, point.longitude);
  }
  TakeIntoBox(box, latitude, longitude);
  const Zm2Record record{
      point.starts_polyline ? std::uint8_t{1} : std::uint8_t{0},
      {longitude.bytes, latitude.bytes, derived.mercator, derived.x, derived.y, derived.z}};
  PutZm2Record(file, record);
}

}  // namespace

void WriteZm2File(std::string_view raw_name, TextInput& raw_file) {
  RecordFile file;
  CreateRecordFile(file, OutputFileName(raw_name, ".ZM2"), kZm2RecordSize);
  CheckIo();
  // Record 0 stays flag 255 and zeros until the last point is in.
  PutZm2Record(file, Zm2Record{kZm2HeaderFlag, {}});
  Real6Box box;
  ReadRawPoints(raw_file, [&](const RawPoint& point) { ConvertZm2Point(file, box, point); });
  SeekRecord(file, 0);
  CheckIo();
  PutZm2Record(
      file,
      Zm2Record{
          kZm2HeaderFlag,
          {box.min_lon.bytes, box.min_lat.bytes, box.max_lon.bytes, box.max_lat.bytes, {}, {}}});
  CloseRecordFile(file);
  CheckIo();
}
