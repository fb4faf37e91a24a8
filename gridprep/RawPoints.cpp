#include "gridprep/RawPoints.h"

#include <string_view>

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

// The counter stands alone at the start of the open console line, ended by a
// lone carriage return so that the next number overwrites it.
void WriteCounter(std::uint32_t counter) {
  WriteInt(counter);
  WriteChar('\r');
  EndOutput();
  CheckIo();
}

bool RawFileAtEnd(TextInput& raw_file) {
  const bool at_end = AtEnd(raw_file);
  CheckIo();
  return at_end;
}

void ReadRawLine(TextInput& raw_file, ShortString& line) {
  ReadTextInto(raw_file, line);
  SkipLine(raw_file);
  CheckIo();
}

// The latitude is the text before the first blank, the longitude the text
// from there to the next blank. A blank is appended first, so a line holding
// just "lat lon" has its longitude ended too; on a line already 80
// characters long the appended blank is lost, and a longitude running to the
// end of such a line is not ended, so it reads as 0.
void SplitRawLine(ShortString& line, RawPoint& point) {
  line.Append(' ');
  const std::string_view text = line.View();
  const std::size_t first_blank = text.find(' ');
  std::string_view latitude = text;
  std::string_view longitude;
  if (first_blank != std::string_view::npos) {
    latitude = text.substr(0, first_blank);
    const std::string_view rest = text.substr(first_blank + 1);
    const std::size_t second_blank = rest.find(' ');
    if (second_blank != std::string_view::npos) longitude = rest.substr(0, second_blank);
  }
  // A token that is not a number in its whole length gives 0, silently.
  point.latitude = ParseReal(latitude).value;
  point.longitude = ParseReal(longitude).value;
}

}  // namespace

void ReadRawPoints(TextInput& raw_file, const PointStep& point_step) {
  // Reading starts as if a break line stood before the first line, so the
  // first line is always a point and always begins a polyline.
  ShortString line(" ", kRawLineCapacity);
  std::uint32_t counter = 0;
  for (;;) {
    ++counter;
    if ((counter & 0xFF) == 0) WriteCounter(counter);
    RawPoint point;
    point.point_number = counter;
    // The line after a break line is taken as a point whatever it holds,
    // even another break line: two empty lines in a row give a point at 0,0.
    point.starts_polyline = IsBreakLine(line);
    if (point.starts_polyline) ReadRawLine(raw_file, line);
    SplitRawLine(line, point);
    point_step(point);

    if (RawFileAtEnd(raw_file)) break;
    ReadRawLine(raw_file, line);
    // The last line of the file is still a point when it follows a point
    // line and is one itself; the next pass takes it without reading. A
    // trailing break line gives no point.
    if (RawFileAtEnd(raw_file) && IsBreakLine(line)) break;
  }
  WriteCounter(counter);
}
