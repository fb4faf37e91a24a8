/*
 * Writes the ZM3 form of a raw map file, whose bounds are singles: one placeholder header record,
 * one record per point through ConvertRawPoints, then the header written over the placeholder once
 * the box is final. Zm3Form gives ConvertRawPoints the record size, the single-precision box
 * starting at 9000 and -9000, the store for each point, and the merge of boxes.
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

using common::CheckIo;
using common::CloseRecordFile;
using common::CreateRecordFile;
using common::RecordFile;
using common::SeekRecord;
using common::TextInput;
using common::WriteRecord;
using mapdata::EncodeZm3Record;
using mapdata::kZm3BoxStart;
using mapdata::kZm3Placeholder;
using mapdata::kZm3RecordSize;
using mapdata::MakeZm3Header;
using mapdata::MergeBoxes;
using mapdata::OutputFileName;
using mapdata::RawPoint;
using mapdata::StoreRawPointZm3;
using mapdata::Zm3Box;
using mapdata::Zm3Record;

namespace {

void PutZm3Record(RecordFile& file, const Zm3Record& record) {
  unsigned char bytes[kZm3RecordSize];
  EncodeZm3Record(record, bytes);
  WriteRecord(file, bytes);
  CheckIo();
}

struct Zm3Form {
  static constexpr std::size_t kRecordSize = kZm3RecordSize;
  using Box = Zm3Box;
  static constexpr Box kBoxStart = kZm3BoxStart;

  static bool ConvertPoint(const RawPoint& point, unsigned char* bytes, Zm3Box& box,
                           RangeReport& failure) {
    // Unlike ZM0, the failure report always holds the parsed values, never a stored form of them.
    failure = {point.latitude, point.longitude};
    return StoreRawPointZm3(point, bytes, box);
  }

  // Merging a box of later points keeps the earliest holder of an equal bound. So -0 against +0
  // comes out the same as when the points come one by one.
  static void MergeBox(Zm3Box& box, const Zm3Box& later) { MergeBoxes(box, later); }
};

}  // namespace

void WriteZm3File(std::string_view raw_name, TextInput& raw_file) {
  RecordFile file;
  CreateRecordFile(file, OutputFileName(raw_name, ".ZM3"), kZm3RecordSize);
  CheckIo();
  PutZm3Record(file, kZm3Placeholder);
  Zm3Box box = kZm3BoxStart;
  ConvertRawPoints<Zm3Form>(raw_file, file, box);
  SeekRecord(file, 0);
  CheckIo();
  PutZm3Record(file, MakeZm3Header(box));
  CloseRecordFile(file);
  CheckIo();
}
