#include <cstdint>

#include "common/ByteOrder.h"
#include "common/MapFile.h"
#include "common/RecordFile.h"
#include "common/Stops.h"
#include "gridprep/OutputName.h"
#include "gridprep/PointChunks.h"
#include "gridprep/RawPoints.h"
#include "gridprep/Stops.h"
#include "gridprep/StoredReal6.h"
#include "gridprep/Writers.h"
#include "mapdata/PointDerivation.h"

namespace {

// The ZM3 layout with six-byte reals: pen flag, then longitude, latitude,
// Mercator ordinate, x, y, z; the header has flag 255 and min lon, min lat,
// max lon, max lat and two zeros.
struct Zm2Record {
  std::uint8_t flag = 0;
  Real6 values[6] = {};
};

void PackZm2Record(const Zm2Record& record, unsigned char* bytes) {
  unsigned char* out = PutU8(bytes, record.flag);
  for (const Real6& value : record.values) out = PutReal6(out, value);
}

void PutZm2Record(RecordFile& file, const Zm2Record& record) {
  unsigned char bytes[kZm2RecordSize];
  PackZm2Record(record, bytes);
  WriteRecord(file, bytes);
  CheckIo();
}

struct Zm2Form {
  static constexpr std::size_t kRecordSize = kZm2RecordSize;
  using Box = Real6Box;

  static bool ConvertPoint(const RawPoint& point, unsigned char* bytes, Real6Box& box,
                           RangeReport& failure) {
    failure = {point.latitude, point.longitude};
    StoredReal6 latitude;
    StoredReal6 longitude;
    Real6Derivation derived;
    if (!StoreReal6(point.latitude, latitude) || !StoreReal6(point.longitude, longitude) ||
        !DeriveReal6Point(latitude.value, longitude.value, derived)) {
      return false;
    }
    TakeIntoBox(box, latitude, longitude);
    const Zm2Record record{
        point.starts_polyline ? std::uint8_t{1} : std::uint8_t{0},
        {longitude.bytes, latitude.bytes, derived.mercator, derived.x, derived.y, derived.z}};
    PackZm2Record(record, bytes);
    return true;
  }

  static void MergeBox(Real6Box& box, const Real6Box& later) { MergeBoxes(box, later); }
};

}  // namespace

void WriteZm2File(std::string_view raw_name, TextInput& raw_file) {
  RecordFile file;
  CreateRecordFile(file, OutputFileName(raw_name, ".ZM2"), kZm2RecordSize);
  CheckIo();
  // Record 0 stays flag 255 and zeros until the last point is in.
  PutZm2Record(file, Zm2Record{kZm2HeaderFlag, {}});
  Real6Box box;
  ConvertRawPoints<Zm2Form>(raw_file, file, box);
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
