#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>
#include <vector>

#include "common/ExtendedNumber.h"
#include "common/IoError.h"
#include "common/RecordFile.h"
#include "common/Stops.h"
#include "common/TextInput.h"
#include "gridprep/ChunkWorkers.h"
#include "gridprep/RawReading.h"
#include "gridprep/Stops.h"
#include "gridprep/TextChunks.h"
#include "mapdata/PointDerivation.h"
#include "mapdata/RawPoints.h"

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
// the reading thread cuts the text into chunks of whole lines (see
// TextChunks.h), a pool splits each chunk into its lines, reads their
// numbers and converts the points, and the reading thread writes the
// chunks back in file order: the point numbers, the progress counter, the
// records, the warnings about values stored as 0 with their physical line
// numbers, the first range error in file order (with exactly the records
// before it written, and no warning past it) and the final count come out
// byte for byte as from the single loop. Anything else a point has to
// report belongs in its chunk too, written out by the reading thread as it
// commits the chunk, so that it keeps file order. The memory in use is
// bounded by the pool size and two in chunks, whatever the size of the
// file, and follows the text read: a chunk's buffers grow as it fills.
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
  // Filled by the reading thread.
  std::vector<char> text;  // whole lines
  bool after_break = false;
  bool empty_file = false;
  // Filled by the worker.
  std::vector<ChunkPoint> points;
  std::uint32_t lines = 0;
  std::vector<std::uint8_t> bad_values;  // kLatitudeBad, kLongitudeBad
  std::vector<unsigned char> records;
  std::size_t failed_at = 0;  // index of the failing point; points.size() when none
  RangeReport failure;
  typename Form::Box box = Form::kBoxStart;
  mapdata::DerivationRoutes routes;  // of the points converted, on the worker
  bool out_of_memory = false;
};

template <class Form>
class ChunkedConversion {
 public:
  ChunkedConversion(common::TextInput& raw_file, common::RecordFile& file, typename Form::Box& box,
                    int threads, std::size_t chunk_bytes)
      : cutter_(raw_file, chunk_bytes),
        file_(file),
        box_(box),
        warnings_(raw_file.name),
        // One chunk fills while each worker converts one and the oldest
        // waits for its turn to be written.
        chunks_(static_cast<std::size_t>(threads) + 2),
        workers_(threads, chunks_.size(), [this](std::size_t slot) {
          Convert(chunks_[slot]);
          chunks_[slot].routes = mapdata::TakeDerivationRoutes();
        }) {}

  // Reads, converts and writes the whole file; a failed read stops the run
  // once everything read before it is written.
  void Run() {
    bool after_break = true;  // as if a break line stood before the first line
    bool first = true;
    for (;;) {
      Chunk<Form>& chunk = chunks_[filling_];
      const bool at_end = cutter_.Next(chunk.text);
      const std::string_view text(chunk.text.data(), chunk.text.size());
      chunk.after_break = after_break;
      chunk.empty_file = first && at_end && text.empty() && common::PendingIoError() == 0;
      after_break = AfterBreakAtEnd(text, after_break);
      first = false;
      Submit();
      if (at_end) break;
    }
    const std::uint16_t error = common::IoResult();
    while (in_flight_ != 0) CommitOldest();
    if (error != 0) {
      // The single loop counts the point after a break before it reads its
      // line, so the counter of a point whose line failed to come is shown.
      if (after_break && ((count_ + 1) & 0xFF) == 0) WriteProgressCounter(count_ + 1);
      common::SetIoError(error);
      common::CheckIo();
    }
    WriteProgressCounter(count_);
    warnings_.Finish();
  }

 private:
  void Submit() {
    workers_.Submit(filling_);
    filling_ = (filling_ + 1) % chunks_.size();
    ++in_flight_;
    if (in_flight_ == chunks_.size()) CommitOldest();
  }

  void CommitOldest() {
    const std::size_t slot = (filling_ + chunks_.size() - in_flight_) % chunks_.size();
    workers_.WaitFor(slot);
    Chunk<Form>& chunk = chunks_[slot];
    // Memory the worker could not have is missed where the single loop
    // would have missed it: after the points before it are written.
    if (chunk.out_of_memory) throw std::bad_alloc();
    for (std::size_t i = 0; i < chunk.points.size(); ++i) {
      const ChunkPoint& point = chunk.points[i];
      const std::uint32_t number = ++count_;
      if ((number & 0xFF) == 0) WriteProgressCounter(number);
      if (chunk.bad_values[i] != 0) {
        warnings_.Warn(lines_before_ + point.line,
                       std::string_view(chunk.text.data() + point.offset, point.length),
                       (chunk.bad_values[i] & kLatitudeBad) != 0,
                       (chunk.bad_values[i] & kLongitudeBad) != 0);
      }
      if (i == chunk.failed_at) {
        StopWithRangeError(file_, number, chunk.failure.latitude, chunk.failure.longitude);
      }
      WriteOneRecord(file_, chunk.records.data() + i * Form::kRecordSize);
    }
    lines_before_ += chunk.lines;
    Form::MergeBox(box_, chunk.box);
    mapdata::AddDerivationRoutes(chunk.routes);
    --in_flight_;
  }

  static void Convert(Chunk<Form>& chunk) {
    chunk.out_of_memory = false;
    try {
      SplitChunkPoints(std::string_view(chunk.text.data(), chunk.text.size()), chunk.after_break,
                       chunk.empty_file, chunk.points, chunk.lines);
      chunk.bad_values.resize(chunk.points.size());
      chunk.records.resize(chunk.points.size() * Form::kRecordSize);
    } catch (const std::bad_alloc&) {
      chunk.points.clear();
      chunk.out_of_memory = true;
      return;
    }
    chunk.box = Form::kBoxStart;
    chunk.failed_at = chunk.points.size();
    for (std::size_t i = 0; i < chunk.points.size(); ++i) {
      const ChunkPoint& line = chunk.points[i];
      mapdata::RawPoint point;
      point.starts_polyline = line.starts_polyline;
      bool latitude_bad = false;
      bool longitude_bad = false;
      mapdata::SplitRawLine(std::string_view(chunk.text.data() + line.offset, line.length), point,
                            latitude_bad, longitude_bad);
      chunk.bad_values[i] = static_cast<std::uint8_t>((latitude_bad ? kLatitudeBad : 0) |
                                                      (longitude_bad ? kLongitudeBad : 0));
      if (!Form::ConvertPoint(point, chunk.records.data() + i * Form::kRecordSize, chunk.box,
                              chunk.failure)) {
        chunk.failed_at = i;
        return;
      }
    }
  }

  RawTextCutter cutter_;
  common::RecordFile& file_;
  typename Form::Box& box_;
  mapdata::RawWarningLog warnings_;
  std::vector<Chunk<Form>> chunks_;
  std::size_t filling_ = 0;
  std::size_t in_flight_ = 0;
  std::uint32_t count_ = 0;         // points written
  std::uint64_t lines_before_ = 0;  // physical lines of the chunks written
  ChunkWorkers workers_;            // last: its threads stop before the chunks go
};

}  // namespace point_chunks

template <class Form>
void ConvertRawPoints(common::TextInput& raw_file, common::RecordFile& file,
                      typename Form::Box& box) {
  const int threads = ConversionThreads(raw_file);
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
  point_chunks::ChunkedConversion<Form>(raw_file, file, box, threads, ChunkBytes()).Run();
}
