#include <cstdint>

#include "common/ByteOrder.h"
#include "common/MapFile.h"
#include "common/RecordFile.h"
#include "common/Stops.h"
#include "gridprep/OutputName.h"
#include "gridprep/PointChunks.h"
#include "gridprep/RawPoints.h"
#include "gridprep/Stops.h"
#include "gridprep/Writers.h"
#include "mapdata/PointDerivation.h"

namespace {

// One record of a ZM3 file. Point records hold the pen flag (1 at the start
// of a polyline), longitude, latitude, Mercator ordinate and x, y, z; the
// header holds flag 254, then min lon, min lat, max lon, max lat and two
// zeros in the same six slots.
struct Zm3Record {
  std::uint8_t flag = 0;
  float values[6] = {};
};

void PackZm3Record(const Zm3Record& record, unsigned char* bytes) {
  unsigned char* out = PutU8(bytes, record.flag);
  for (float value : record.values) out = PutSingle(out, value);
}

void PutZm3Record(RecordFile& file, const Zm3Record& record) {
  unsigned char bytes[kZm3RecordSize];
  PackZm3Record(record, bytes);
  WriteRecord(file, bytes);
  CheckIo();
}

struct Zm3Box {
  float min_lat = 9000.0f, min_lon = 9000.0f;
  float max_lat = -9000.0f, max_lon = -9000.0f;
};

// Strict tests: a value equal to a bound leaves it.
void TakeIntoBox(Zm3Box& box, float latitude, float longitude) {
  if (latitude < box.min_lat) box.min_lat = latitude;
  if (latitude > box.max_lat) box.max_lat = latitude;
  if (longitude < box.min_lon) box.min_lon = longitude;
  if (longitude > box.max_lon) box.max_lon = longitude;
}

struct Zm3Form {
  static constexpr std::size_t kRecordSize = kZm3RecordSize;
  using Box = Zm3Box;

  static bool ConvertPoint(const RawPoint& point, unsigned char* bytes, Zm3Box& box,
                           RangeReport& failure) {
    failure = {point.latitude, point.longitude};
    // The text went to extended first; it reaches single only here, so a
    // decimal near a tie between two singles rounds twice.
    if (!FitsSingle(point.latitude) || !FitsSingle(point.longitude)) return false;
    const float latitude = static_cast<float>(point.latitude);
    const float longitude = static_cast<float>(point.longitude);
    SingleDerivation derived;
    if (!DeriveSinglePoint(latitude, longitude, derived)) return false;
    TakeIntoBox(box, latitude, longitude);
    const Zm3Record record{
        point.starts_polyline ? std::uint8_t{1} : std::uint8_t{0},
        {longitude, latitude, derived.mercator, derived.x, derived.y, derived.z}};
    PackZm3Record(record, bytes);
    return true;
  }

  // The later box's bounds are values of its own points, so the strict
  // tests keep the earliest of equal values, as point by point.
  static void MergeBox(Zm3Box& box, const Zm3Box& later) {
    if (later.min_lat < box.min_lat) box.min_lat = later.min_lat;
    if (later.max_lat > box.max_lat) box.max_lat = later.max_lat;
    if (later.min_lon < box.min_lon) box.min_lon = later.min_lon;
    if (later.max_lon > box.max_lon) box.max_lon = later.max_lon;
  }
};

}  // namespace

void WriteZm3File(std::string_view raw_name, TextInput& raw_file) {
  RecordFile file;
  CreateRecordFile(file, OutputFileName(raw_name, ".ZM3"), kZm3RecordSize);
  CheckIo();
  // Until the last point is in, record 0 is a placeholder: a file left by
  // a stopped run shows flag 254 and zeros there.
  PutZm3Record(file, Zm3Record{kZm3HeaderFlag, {}});
  Zm3Box box;
  ConvertRawPoints<Zm3Form>(raw_file, file, box);
  SeekRecord(file, 0);
  CheckIo();
  PutZm3Record(
      file, Zm3Record{kZm3HeaderFlag, {box.min_lon, box.min_lat, box.max_lon, box.max_lat, 0, 0}});
  CloseRecordFile(file);
  CheckIo();
}
