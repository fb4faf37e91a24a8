#include "gridprep/RawReading.h"

#include <string_view>

#include "common/Console.h"
#include "common/Stops.h"

namespace {

// Each point is converted as soon as its line is read, with the counter
// due before every 256th point.
class CountingStepSink final : public StoppingLineSink {
 public:
  explicit CountingStepSink(const PointStep& step) : step_(step) {}
  void StartPoint(std::uint32_t number) override {
    if ((number & 0xFF) == 0) WriteProgressCounter(number);
  }
  void TakePoint(std::uint32_t number, bool starts_polyline, std::string_view line) override {
    RawPoint point;
    point.point_number = number;
    point.starts_polyline = starts_polyline;
    SplitRawLine(line, point);
    step_(point);
  }
  void BeforeReadStop() override {}
  void Finish(std::uint32_t count) override { WriteProgressCounter(count); }

 private:
  const PointStep& step_;
};

}  // namespace

void WriteProgressCounter(std::uint32_t counter) {
  WriteInt(counter);
  WriteChar('\r');
  EndOutput();
  CheckIo();
}

// A failed read stops the run, after the sink has finished what came
// before.
void ReadPointLines(TextInput& raw_file, StoppingLineSink& sink) {
  if (ReadPointLinesChecked(raw_file, sink) == 0) return;
  sink.BeforeReadStop();
  CheckIo();
}

void ReadRawPoints(TextInput& raw_file, const PointStep& point_step) {
  CountingStepSink sink(point_step);
  ReadPointLines(raw_file, sink);
}
