#include "gridprep/RawPoints.h"

#include "common/Console.h"
#include "common/NumberSyntax.h"
#include "common/Stops.h"
#include "common/Strings.h"

namespace {

// A break line separates polylines: it is empty or begins with a blank. A
// line that begins with a tab is a point line (whose latitude comes out 0).
bool IsBreakLine(const ShortString& line) {
  return line.Empty() || line[0] == ' ';
}

// A failed read stops the run; the sink first finishes what came before.
void CheckRead(PointLineSink& sink) {
  if (PendingIoError() != 0) sink.BeforeReadStop();
  CheckIo();
}

bool RawFileAtEnd(TextInput& raw_file, PointLineSink& sink) {
  const bool at_end = AtEnd(raw_file);
  CheckRead(sink);
  return at_end;
}

void ReadRawLine(TextInput& raw_file, ShortString& line, PointLineSink& sink) {
  ReadTextInto(raw_file, line);
  SkipLine(raw_file);
  CheckRead(sink);
}

// The single loop: each point is converted as soon as its line is read.
class PointStepSink final : public PointLineSink {
 public:
  explicit PointStepSink(const PointStep& step) : step_(step) {}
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

// The latitude is the text before the first blank, the longitude the text
// from there to the next blank. A blank is appended first, so a line holding
// just "lat lon" has its longitude ended too; on a line already 80
// characters long the appended blank is lost, and a longitude running to the
// end of such a line is not ended, so it reads as 0.
void SplitRawLine(std::string_view line, RawPoint& point) {
  const bool blank_appended = line.size() < kRawLineCapacity;
  std::string_view latitude = line;
  std::string_view longitude;
  const std::size_t first_blank = line.find(' ');
  if (first_blank != std::string_view::npos) {
    latitude = line.substr(0, first_blank);
    const std::string_view rest = line.substr(first_blank + 1);
    const std::size_t second_blank = rest.find(' ');
    if (second_blank != std::string_view::npos) {
      longitude = rest.substr(0, second_blank);
    } else if (blank_appended) {
      longitude = rest;
    }
  }
  // A token that is not a number in its whole length gives 0, silently.
  point.latitude = ParseReal(latitude).value;
  point.longitude = ParseReal(longitude).value;
}

void ReadPointLines(TextInput& raw_file, PointLineSink& sink) {
  // Reading starts as if a break line stood before the first line, so the
  // first line is always a point and always begins a polyline.
  ShortString line(" ", kRawLineCapacity);
  std::uint32_t counter = 0;
  for (;;) {
    ++counter;
    sink.StartPoint(counter);
    // The line after a break line is taken as a point whatever it holds,
    // even another break line: two empty lines in a row give a point at 0,0.
    const bool starts_polyline = IsBreakLine(line);
    if (starts_polyline) ReadRawLine(raw_file, line, sink);
    sink.TakePoint(counter, starts_polyline, line.View());

    if (RawFileAtEnd(raw_file, sink)) break;
    ReadRawLine(raw_file, line, sink);
    // The last line of the file is still a point when it follows a point
    // line and is one itself; the next pass takes it without reading. A
    // trailing break line gives no point.
    if (RawFileAtEnd(raw_file, sink) && IsBreakLine(line)) break;
  }
  sink.Finish(counter);
}

void ReadRawPoints(TextInput& raw_file, const PointStep& point_step) {
  PointStepSink sink(point_step);
  ReadPointLines(raw_file, sink);
}
