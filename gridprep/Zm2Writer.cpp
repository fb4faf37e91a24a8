/*
 * Writes the ZM2 form of a raw map file: one placeholder header record, one record per point
 * through ConvertRawPoints, then the header built from the final bounding box and written over the
 * placeholder. Zm2Form supplies ConvertRawPoints with the record size, the six-byte box and its
 * start, the store for each point, and the merge of boxes.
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
using mapdata::EncodeZm2Record;
using mapdata::kReal6BoxStart;
using mapdata::kZm2Placeholder;
using mapdata::kZm2RecordSize;
using mapdata::MakeZm2Header;
using mapdata::MergeBoxes;
using mapdata::OutputFileName;
using mapdata::RawPoint;
using mapdata::Real6Box;
using mapdata::StoreRawPointZm2;
using mapdata::Zm2Record;

namespace {

void PutZm2Record(RecordFile& file, const Zm2Record& record) {
  unsigned char bytes[kZm2RecordSize];
  EncodeZm2Record(record, bytes);
  WriteRecord(file, bytes);
  CheckIo();
}

struct Zm2Form {
  static constexpr std::size_t kRecordSize = kZm2RecordSize;
  using Box = Real6Box;
  static constexpr Box kBoxStart = kReal6BoxStart;

  static bool ConvertPoint(const RawPoint& point, unsigned char* bytes, Real6Box& box,
                           RangeReport& failure) {
    // The report is filled with the parsed values before the store, whether or not the store
    // fails, so a stop shows the values as they were read.
    failure = {point.latitude, point.longitude};
    return StoreRawPointZm2(point, bytes, box);
  }

  static void MergeBox(Real6Box& box, const Real6Box& later) { MergeBoxes(box, later); }
};

}  // namespace

void WriteZm2File(std::string_view raw_name, TextInput& raw_file) {
  RecordFile file;
  CreateRecordFile(file, OutputFileName(raw_name, ".ZM2"), kZm2RecordSize);
  CheckIo();
  PutZm2Record(file, kZm2Placeholder);
  Real6Box box = kReal6BoxStart;
  ConvertRawPoints<Zm2Form>(raw_file, file, box);
  // The box is complete only now, so record 0 is rewritten with the real header.
  SeekRecord(file, 0);
  CheckIo();
  PutZm2Record(file, MakeZm2Header(box));
  CloseRecordFile(file);
  CheckIo();
}
