#include <cstdint>

#include "common/ByteOrder.h"
#include "common/MapFile.h"
#include "common/NumberSyntax.h"
#include "common/RecordFile.h"
#include "common/Stops.h"
#include "gridprep/OutputName.h"
#include "gridprep/PointChunks.h"
#include "gridprep/RawPoints.h"
#include "gridprep/Stops.h"
#include "gridprep/StoredReal6.h"
#include "gridprep/Writers.h"

namespace {

// Upper limits of the hundredfold values, so that the marked latitude field
// (at most 32000) still fits a signed 16-bit field.
constexpr long double kLatitudeLimit = 12000.0L;
constexpr long double kLongitudeLimit = 32000.0L;
// Below this the rounded hundredfold would fall under -32768.
constexpr long double kLowerLimit = -32768.5L;

// Longitude and latitude in hundredths of a degree, as signed 16-bit
// fields. Records 0 and 1 hold the minima and the maxima.
struct Zm0Record {
  std::int16_t longitude = 0;
  std::int16_t latitude = 0;
};

void PackZm0Record(const Zm0Record& record, unsigned char* bytes) {
  unsigned char* out = PutI16Le(bytes, record.longitude);
  PutI16Le(out, record.latitude);
}

void PutZm0Record(RecordFile& file, const Zm0Record& record) {
  unsigned char bytes[kZm0RecordSize];
  PackZm0Record(record, bytes);
  WriteRecord(file, bytes);
  CheckIo();
}

// The product with 100 is exact in extended (40 + 7 bits).
long double Hundredfold(const StoredReal6& degrees) {
  return degrees.value * 100;
}

// Nearest integer, a tie to the even one: 4512.5 gives 4512, 4537.5 gives
// 4538. Only for values that passed the range test, so the field holds it.
std::int16_t ToField(const StoredReal6& degrees) {
  return static_cast<std::int16_t>(RoundToInt(Hundredfold(degrees)));
}

// The upper limits look at the unrounded product, so 120.004 is refused
// although it would round to 12000. The lower limits keep the fields from
// wrapping round.
bool WithinFieldRange(const StoredReal6& latitude, const StoredReal6& longitude) {
  const long double lat100 = Hundredfold(latitude);
  const long double lon100 = Hundredfold(longitude);
  return !(lat100 > kLatitudeLimit) && !(lon100 > kLongitudeLimit) && !(lat100 < kLowerLimit) &&
         !(lon100 < kLowerLimit);
}

// The message shows the six-byte values; one that has no six-byte form is
// shown as parsed.
void ReportZm0RangeError(const RawPoint& point, RangeReport& failure) {
  StoredReal6 latitude;
  StoredReal6 longitude;
  failure = {StoreReal6(point.latitude, latitude) ? latitude.value : point.latitude,
             StoreReal6(point.longitude, longitude) ? longitude.value : point.longitude};
}

struct Zm0Form {
  static constexpr std::size_t kRecordSize = kZm0RecordSize;
  using Box = Real6Box;

  static bool ConvertPoint(const RawPoint& point, unsigned char* bytes, Real6Box& box,
                           RangeReport& failure) {
    StoredReal6 latitude;
    StoredReal6 longitude;
    if (!StoreReal6(point.latitude, latitude) || !StoreReal6(point.longitude, longitude)) {
      ReportZm0RangeError(point, failure);
      return false;
    }
    TakeIntoBox(box, latitude, longitude);
    if (!WithinFieldRange(latitude, longitude)) {
      ReportZm0RangeError(point, failure);
      return false;
    }
    const std::int32_t mark = point.starts_polyline ? kZm0PolylineMark : 0;
    Zm0Record record;
    record.longitude = ToField(longitude);
    record.latitude = static_cast<std::int16_t>(ToField(latitude) + mark);
    PackZm0Record(record, bytes);
    return true;
  }

  static void MergeBox(Real6Box& box, const Real6Box& later) { MergeBoxes(box, later); }
};

}  // namespace

void WriteZm0File(std::string_view raw_name, TextInput& raw_file) {
  RecordFile file;
  CreateRecordFile(file, OutputFileName(raw_name, ".ZM0"), kZm0RecordSize);
  CheckIo();
  // Two zero records hold the place of the bounding box until the end.
  PutZm0Record(file, Zm0Record{});
  PutZm0Record(file, Zm0Record{});
  Real6Box box;
  ConvertRawPoints<Zm0Form>(raw_file, file, box);
  SeekRecord(file, 0);
  CheckIo();
  PutZm0Record(file, Zm0Record{ToField(box.min_lon), ToField(box.min_lat)});
  PutZm0Record(file, Zm0Record{ToField(box.max_lon), ToField(box.max_lat)});
  CloseRecordFile(file);
  CheckIo();
}
