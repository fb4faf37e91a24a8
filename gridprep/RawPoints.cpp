#include "gridprep/RawPoints.h"

#include <unistd.h>

#include <string>
#include <string_view>

#include "common/Console.h"
#include "common/NumberSyntax.h"
#include "common/Stops.h"
#include "common/Strings.h"
#include "common/WriteAll.h"

namespace {

// Warnings about values stored as 0 go to standard error, which the console
// output never uses, so the console bytes and the exit code stay as they are.
constexpr std::uint32_t kMaxWarningsPerFile = 10;

struct ReadState {
  std::uint64_t physical_line = 0;  // lines read from the file so far
  std::uint32_t warnings = 0;       // lines with a value stored as 0
};

void WriteWarning(const std::string& text) {
  // Nobody is left to tell when this write fails; the run goes on.
  WriteAll(STDERR_FILENO, text.data(), text.size());
}

void WarnStoredAsZero(const TextInput& raw_file, ReadState& state, std::string_view line,
                      bool latitude_bad, bool longitude_bad) {
  ++state.warnings;
  if (state.warnings > kMaxWarningsPerFile) return;
  std::string text = "Warning: " + raw_file.name + " line " + std::to_string(state.physical_line) +
                     ": \"" + std::string(line) + "\": ";
  if (latitude_bad && longitude_bad) {
    text += "latitude and longitude are not numbers";
  } else {
    text += latitude_bad ? "latitude is not a number" : "longitude is not a number";
  }
  text += ", stored as 0\n";
  WriteWarning(text);
}

void WriteWarningTotal(const TextInput& raw_file, const ReadState& state) {
  if (state.warnings <= kMaxWarningsPerFile) return;
  WriteWarning("Warning: " + raw_file.name + ": " + std::to_string(state.warnings) +
               " lines in all with a value stored as 0\n");
}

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

void ReadRawLine(TextInput& raw_file, ShortString& line, ReadState& state) {
  ++state.physical_line;
  ReadTextInto(raw_file, line);
  SkipLine(raw_file);
  CheckIo();
}

// The latitude is the text before the first blank, the longitude the text
// from there to the next blank. A blank is appended first, so a line holding
// just "lat lon" has its longitude ended too; on a line already 80
// characters long the appended blank is lost, and a longitude running to the
// end of such a line is not ended, so it reads as 0.
void SplitRawLine(const TextInput& raw_file, ReadState& state, ShortString& line, RawPoint& point) {
  const std::size_t read_length = line.Length();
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
  // A token that is not a number in its whole length gives 0; the stored
  // map keeps that 0, and standard error tells where it came from.
  const ParsedReal parsed_latitude = ParseReal(latitude);
  const ParsedReal parsed_longitude = ParseReal(longitude);
  point.latitude = parsed_latitude.value;
  point.longitude = parsed_longitude.value;
  if (parsed_latitude.error_position != 0 || parsed_longitude.error_position != 0) {
    WarnStoredAsZero(raw_file, state, text.substr(0, read_length),
                     parsed_latitude.error_position != 0, parsed_longitude.error_position != 0);
  }
}

}  // namespace

void ReadRawPoints(TextInput& raw_file, const PointStep& point_step) {
  // Reading starts as if a break line stood before the first line, so the
  // first line is always a point and always begins a polyline.
  ShortString line(" ", kRawLineCapacity);
  std::uint32_t counter = 0;
  ReadState state;
  for (;;) {
    ++counter;
    if ((counter & 0xFF) == 0) WriteCounter(counter);
    RawPoint point;
    point.point_number = counter;
    // The line after a break line is taken as a point whatever it holds,
    // even another break line: two empty lines in a row give a point at 0,0.
    point.starts_polyline = IsBreakLine(line);
    if (point.starts_polyline) ReadRawLine(raw_file, line, state);
    SplitRawLine(raw_file, state, line, point);
    point_step(point);

    if (RawFileAtEnd(raw_file)) break;
    ReadRawLine(raw_file, line, state);
    // The last line of the file is still a point when it follows a point
    // line and is one itself; the next pass takes it without reading. A
    // trailing break line gives no point.
    if (RawFileAtEnd(raw_file) && IsBreakLine(line)) break;
  }
  WriteCounter(counter);
  WriteWarningTotal(raw_file, state);
}
