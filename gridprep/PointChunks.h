#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/ExtendedNumber.h"
#include "common/RecordFile.h"
#include "common/Stops.h"
#include "common/TextInput.h"
#include "gridprep/ChunkWorkers.h"
#include "gridprep/RawReading.h"
#include "gridprep/Stops.h"
#include "mapdata/PointDerivation.h"

// The values a range error message shows for the failing point.
struct RangeReport {
  common::Extended latitude{};
  common::Extended longitude{};
};

// Conversion of a raw file's points into records of one output form.
//
// A form provides
//   kRecordSize                      bytes per record;
//   Box, kBoxStart                   its bounding box and its starting
//                                    bounds;
//   ConvertPoint(point, record, box, report)
//                                    fills the record and takes the point
//                                    into the box, or returns false with the
//                                    values for the range error message;
//                                    touches nothing else, so it can run on
//                                    any thread;
//   MergeBox(box, later)             takes a box of later points into `box`
//                                    as if those points had come one by one.
//
// With one thread the points are converted as they are read. With more,
// the reading thread gathers point lines into chunks, a pool converts the
// chunks, and the reading thread writes them back in file order: the
// progress counter, the records, the first range error in file order (with
// exactly the records before it written), the warnings about values stored
// as 0 (none past a range error) and the final count come out byte for
// byte as from the single loop. Anything else a point has to report
// belongs in its chunk too, written out by the reading thread as it
// commits the chunk, so that it keeps file order. The memory in use is
// bounded by twice the pool size in chunks, whatever the size of the file,
// and follows the points read: a chunk's buffers grow as it fills.
template <class Form>
void ConvertRawPoints(common::TextInput& raw_file, common::RecordFile& file,
                      typename Form::Box& box);

namespace point_chunks {

inline void WriteOneRecord(common::RecordFile& file, const unsigned char* record) {
  common::WriteRecord(file, record);
  common::CheckIo();
}

constexpr std::uint8_t kLatitudeBad = 1;
constexpr std::uint8_t kLongitudeBad = 2;

template <class Form>
struct Chunk {
  std::uint32_t first_number = 0;
  std::size_t count = 0;
  std::vector<char> text;  // kRawLineCapacity bytes per line
  std::vector<std::uint8_t> length;
  std::vector<std::uint8_t> starts_polyline;
  std::vector<std::uint64_t> line_number;
  std::vector<std::uint8_t> bad_values;  // kLatitudeBad, kLongitudeBad
  std::vector<unsigned char> records;
  std::size_t failed_at = 0;  // index of the failing point; count when none
  RangeReport failure;
  typename Form::Box box = Form::kBoxStart;
  mapdata::DerivationRoutes routes;  // of the points converted, on the worker
};

template <class Form>
class ChunkedSink final : public StoppingLineSink {
 public:
  ChunkedSink(std::string_view raw_name, common::RecordFile& file, typename Form::Box& box,
              int threads, std::size_t chunk_points)
      : file_(file),
        box_(box),
        warnings_(raw_name),
        chunk_points_(chunk_points),
        chunks_(2 * static_cast<std::size_t>(threads)),
        workers_(threads, chunks_.size(), [this](std::size_t slot) {
          Convert(chunks_[slot]);
          chunks_[slot].routes = mapdata::TakeDerivationRoutes();
        }) {}

  void StartPoint(std::uint32_t number) override { started_ = number; }

  void TakePoint(std::uint32_t number, bool starts_polyline, std::string_view line) override {
    TakePointLine(0, number, starts_polyline, line);
  }

  // The line is only copied here: the workers split and parse it, and find
  // the values that are no number, whose warnings are written in file
  // order as the chunk is committed.
  void TakePointLine(std::uint64_t line_number, std::uint32_t number, bool starts_polyline,
                     std::string_view line) override {
    Chunk<Form>& chunk = chunks_[filling_];
    if (chunk.count == 0) chunk.first_number = number;
    if (chunk.count == chunk.length.size()) GrowLines(chunk);
    std::memcpy(chunk.text.data() + chunk.count * mapdata::kRawLineCapacity, line.data(),
                line.size());
    chunk.length[chunk.count] = static_cast<std::uint8_t>(line.size());
    chunk.starts_polyline[chunk.count] = starts_polyline ? 1 : 0;
    chunk.line_number[chunk.count] = line_number;
    ++chunk.count;
    taken_ = number;
    if (chunk.count == chunk_points_) SubmitFilling();
  }

  // Everything read before the failure is written first, as the single loop
  // would have; so is the counter of a point whose line failed to come.
  void BeforeReadStop() override {
    const std::uint16_t error = common::IoResult();
    DrainAll();
    if (started_ != taken_ && (started_ & 0xFF) == 0) WriteProgressCounter(started_);
    common::SetIoError(error);
  }

  void Finish(std::uint32_t count) override {
    DrainAll();
    WriteProgressCounter(count);
    warnings_.Finish();
  }

 private:
  // The buffers grow with the points a chunk takes, never beyond the chunk
  // size: the settings allow 64 threads of a million points each, which a
  // small file must not pay for.
  void GrowLines(Chunk<Form>& chunk) {
    constexpr std::size_t kFirstLines = 64;
    std::size_t lines = chunk.length.size() * 2;
    if (lines < kFirstLines) lines = kFirstLines;
    if (lines > chunk_points_) lines = chunk_points_;
    chunk.text.resize(lines * mapdata::kRawLineCapacity);
    chunk.length.resize(lines);
    chunk.starts_polyline.resize(lines);
    chunk.line_number.resize(lines);
    chunk.bad_values.resize(lines);
  }

  // The records are sized here, on the reading thread, where running out of
  // memory can be caught; the workers allocate nothing.
  void SubmitFilling() {
    Chunk<Form>& chunk = chunks_[filling_];
    if (chunk.records.size() < chunk.count * Form::kRecordSize)
      chunk.records.resize(chunk.count * Form::kRecordSize);
    workers_.Submit(filling_);
    filling_ = (filling_ + 1) % chunks_.size();
    ++in_flight_;
    if (in_flight_ == chunks_.size()) CommitOldest();
  }

  void DrainAll() {
    if (chunks_[filling_].count != 0) SubmitFilling();
    while (in_flight_ != 0) CommitOldest();
  }

  void CommitOldest() {
    const std::size_t slot = (filling_ + chunks_.size() - in_flight_) % chunks_.size();
    workers_.WaitFor(slot);
    Chunk<Form>& chunk = chunks_[slot];
    for (std::size_t i = 0; i < chunk.count; ++i) {
      const std::uint32_t number = chunk.first_number + static_cast<std::uint32_t>(i);
      if ((number & 0xFF) == 0) WriteProgressCounter(number);
      if (chunk.bad_values[i] != 0) {
        warnings_.Warn(
            chunk.line_number[i],
            std::string_view(chunk.text.data() + i * mapdata::kRawLineCapacity, chunk.length[i]),
            (chunk.bad_values[i] & kLatitudeBad) != 0, (chunk.bad_values[i] & kLongitudeBad) != 0);
      }
      if (i == chunk.failed_at) {
        StopWithRangeError(file_, number, chunk.failure.latitude, chunk.failure.longitude);
      }
      WriteOneRecord(file_, chunk.records.data() + i * Form::kRecordSize);
    }
    Form::MergeBox(box_, chunk.box);
    mapdata::AddDerivationRoutes(chunk.routes);
    chunk.count = 0;
    --in_flight_;
  }

  static void Convert(Chunk<Form>& chunk) {
    chunk.box = Form::kBoxStart;
    chunk.failed_at = chunk.count;
    for (std::size_t i = 0; i < chunk.count; ++i) {
      mapdata::RawPoint point;
      point.point_number = chunk.first_number + static_cast<std::uint32_t>(i);
      point.starts_polyline = chunk.starts_polyline[i] != 0;
      bool latitude_bad = false;
      bool longitude_bad = false;
      mapdata::SplitRawLine(
          std::string_view(chunk.text.data() + i * mapdata::kRawLineCapacity, chunk.length[i]),
          point, latitude_bad, longitude_bad);
      chunk.bad_values[i] = static_cast<std::uint8_t>((latitude_bad ? kLatitudeBad : 0) |
                                                      (longitude_bad ? kLongitudeBad : 0));
      if (!Form::ConvertPoint(point, chunk.records.data() + i * Form::kRecordSize, chunk.box,
                              chunk.failure)) {
        chunk.failed_at = i;
        return;
      }
    }
  }

  common::RecordFile& file_;
  typename Form::Box& box_;
  mapdata::RawWarningLog warnings_;
  std::size_t chunk_points_;
  std::vector<Chunk<Form>> chunks_;
  std::size_t filling_ = 0;
  std::size_t in_flight_ = 0;
  std::uint32_t started_ = 0;
  std::uint32_t taken_ = 0;
  ChunkWorkers workers_;  // last: its threads stop before the chunks go
};

}  // namespace point_chunks

template <class Form>
void ConvertRawPoints(common::TextInput& raw_file, common::RecordFile& file,
                      typename Form::Box& box) {
  const int threads = ConversionThreads();
  if (threads <= 1) {
    ReadRawPoints(raw_file, [&](const mapdata::RawPoint& point) {
      unsigned char record[Form::kRecordSize];
      RangeReport failure;
      if (!Form::ConvertPoint(point, record, box, failure)) {
        StopWithRangeError(file, point.point_number, failure.latitude, failure.longitude);
      }
      point_chunks::WriteOneRecord(file, record);
    });
    return;
  }
  point_chunks::ChunkedSink<Form> sink(raw_file.name, file, box, threads, ChunkPoints());
  ReadPointLines(raw_file, sink);
}
