#include "gridprep/RawReading.h"

#include <string_view>

#include "common/Console.h"
#include "common/Stops.h"

using common::CheckIo;
using common::EndOutput;
using common::TextInput;
using common::WriteChar;
using common::WriteInt;
using mapdata::PointLineSink;
using mapdata::PointStep;
using mapdata::RawPoint;
using mapdata::RawWarningLog;
using mapdata::RawWarnings;
using mapdata::ReadPointLinesChecked;
using mapdata::SplitRawLine;

void WriteProgressCounter(std::uint32_t counter) {
  WriteInt(counter);
  WriteChar('\r');
  EndOutput();
  CheckIo();
}

namespace {

// Each point is handed on as its line is read. The one parse of its two
// tokens gives both the values and the warnings about values stored as 0,
// which the reading would otherwise find with a parse of its own.
class PointStepSink final : public PointLineSink {
 public:
  PointStepSink(const TextInput& raw_file, const PointStep& step)
      : warnings_(raw_file.name), step_(step) {}

  void StartPoint(std::uint32_t number) override {
    if ((number & 0xFF) == 0) WriteProgressCounter(number);
  }

  void TakePoint(std::uint32_t number, bool starts_polyline, std::string_view line) override {
    TakePointLine(0, number, starts_polyline, line);
  }

  void TakePointLine(std::uint64_t line_number, std::uint32_t number, bool starts_polyline,
                     std::string_view line) override {
    RawPoint point;
    point.point_number = number;
    point.starts_polyline = starts_polyline;
    bool latitude_bad = false;
    bool longitude_bad = false;
    SplitRawLine(line, point, latitude_bad, longitude_bad);
    if (latitude_bad || longitude_bad)
      warnings_.Warn(line_number, line, latitude_bad, longitude_bad);
    step_(point);
  }

  void Finish(std::uint32_t count) override {
    WriteProgressCounter(count);
    warnings_.Finish();
  }

 private:
  RawWarningLog warnings_;
  const PointStep& step_;
};

}  // namespace

void ReadRawPoints(TextInput& raw_file, const PointStep& point_step) {
  PointStepSink sink(raw_file, point_step);
  if (ReadPointLinesChecked(raw_file, sink, nullptr, RawWarnings::kBySink) == 0) return;
  CheckIo();
}
