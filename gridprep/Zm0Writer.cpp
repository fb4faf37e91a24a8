/*
 * Writes the ZM0 form of a raw map file in three steps: a two-record header placeholder, one
 * record per point through ConvertRawPoints, then the real header written over the placeholder.
 * Zm0Form gives ConvertRawPoints what it needs: the record size, the six-byte bounding box and its
 * start, the store for each point, and the merge of boxes. The box grows as points are stored and
 * is complete only after the last one, so the header can only be written at the end.
 */
#include <cstdint>

#include "common/RecordFile.h"
#include "common/Stops.h"
#include "gridprep/PointChunks.h"
#include "gridprep/RawReading.h"
#include "gridprep/Stops.h"
#include "gridprep/Writers.h"
#include "mapdata/BoundingBox.h"
#include "mapdata/MapFormat.h"
#include "mapdata/OutputName.h"
#include "mapdata/RawConversion.h"
#include "mapdata/RecordEncoding.h"
#include "mapdata/StoredReal6.h"

using common::CheckIo;
using common::CloseRecordFile;
using common::CreateRecordFile;
using common::RecordFile;
using common::SeekRecord;
using common::TextInput;
using common::WriteRecord;
using mapdata::EncodeZm0Record;
using mapdata::kReal6BoxStart;
using mapdata::kZm0Placeholder;
using mapdata::kZm0RecordSize;
using mapdata::MakeZm0Header;
using mapdata::MergeBoxes;
using mapdata::OutputFileName;
using mapdata::RawPoint;
using mapdata::Real6Box;
using mapdata::StoredReal6;
using mapdata::StoreRawPointZm0;
using mapdata::StoreReal6;
using mapdata::Zm0Header;
using mapdata::Zm0Record;

namespace {

void PutZm0Record(RecordFile& file, const Zm0Record& record) {
  unsigned char bytes[kZm0RecordSize];
  EncodeZm0Record(record, bytes);
  WriteRecord(file, bytes);
  CheckIo();
}

// The message shows the six-byte values; one that has no six-byte form is
// shown as parsed.
void ReportZm0RangeError(const RawPoint& point, RangeReport& failure) {
  StoredReal6 latitude;
  StoredReal6 longitude;
  // Each coordinate is tried on its own. The report may therefore show one coordinate in its
  // six-byte form and the other as parsed.
  failure = {StoreReal6(point.latitude, latitude) ? latitude.value : point.latitude,
             StoreReal6(point.longitude, longitude) ? longitude.value : point.longitude};
}

struct Zm0Form {
  static constexpr std::size_t kRecordSize = kZm0RecordSize;
  using Box = Real6Box;
  static constexpr Box kBoxStart = kReal6BoxStart;

  static bool ConvertPoint(const RawPoint& point, unsigned char* bytes, Real6Box& box,
                           RangeReport& failure) {
    if (StoreRawPointZm0(point, bytes, box)) return true;
    ReportZm0RangeError(point, failure);
    return false;
  }

  static void MergeBox(Real6Box& box, const Real6Box& later) { MergeBoxes(box, later); }
};

}  // namespace

void WriteZm0File(std::string_view raw_name, TextInput& raw_file) {
  RecordFile file;
  CreateRecordFile(file, OutputFileName(raw_name, ".ZM0"), kZm0RecordSize);
  CheckIo();
  // Two placeholder records hold the header's space, since the minima and the maxima each take a
  // whole record.
  PutZm0Record(file, kZm0Placeholder);
  PutZm0Record(file, kZm0Placeholder);
  Real6Box box = kReal6BoxStart;
  ConvertRawPoints<Zm0Form>(raw_file, file, box);
  // Back to record 0 to write over both placeholders. The point records after them stay as they
  // were written.
  SeekRecord(file, 0);
  CheckIo();
  const Zm0Header header = MakeZm0Header(box);
  PutZm0Record(file, header.minima);
  PutZm0Record(file, header.maxima);
  CloseRecordFile(file);
  CheckIo();
}
