#include "gridprep/RawReading.h"

#include "common/Console.h"
#include "common/Stops.h"

void WriteProgressCounter(std::uint32_t counter) {
  WriteInt(counter);
  WriteChar('\r');
  EndOutput();
  CheckIo();
}

// A failed read stops the run, after the sink has finished what came
// before.
void ReadPointLines(TextInput& raw_file, StoppingLineSink& sink) {
  if (ReadPointLinesChecked(raw_file, sink, nullptr, RawWarnings::kBySink) == 0) return;
  sink.BeforeReadStop();
  CheckIo();
}

void ReadRawPoints(TextInput& raw_file, const PointStep& point_step) {
  if (ReadRawPointsChecked(raw_file, point_step, WriteProgressCounter) == 0) return;
  CheckIo();
}
