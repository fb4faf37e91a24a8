#include "mapdata/RawPoints.h"

#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>

#include "common/IoError.h"
#include "common/NumberSyntax.h"
#include "common/Strings.h"
#include "common/WriteAll.h"

using common::AtEnd;
using common::ParseReal;
using common::PendingIoError;
using common::ReadTextInto;
using common::ShortString;
using common::SkipLine;
using common::TextInput;
using common::WriteAll;

namespace mapdata {

namespace {

// Warnings about values stored as 0 go to standard error, which the console
// output never uses, so the console bytes and the exit code stay as they are.
constexpr std::uint32_t kMaxWarningsPerFile = 10;

struct ReadState {
  explicit ReadState(const TextInput& raw_file) : log(raw_file.name) {}
  std::uint64_t physical_line = 0;  // lines read from the file so far
  RawWarningLog log;
  RawLineWatcher* watcher = nullptr;
  bool warn = true;   // warnings go to standard error
  bool check = true;  // the reading checks the values of each point line
};

void WriteWarning(const std::string& text) {
  // Nobody is left to tell when this write fails; the run goes on.
  WriteAll(STDERR_FILENO, text.data(), text.size());
}

// The latitude is the text before the first blank, the longitude the text
// from there to the next blank. A blank is appended first, so a line holding
// just "lat lon" has its longitude ended too; on a line already 80
// characters long the appended blank is lost, and a longitude running to the
// end of such a line is not ended, so it reads as 0.
void SplitTokensOf(std::string_view line, std::string_view& latitude, std::string_view& longitude) {
  const bool blank_appended = line.size() < kRawLineCapacity;
  latitude = line;
  longitude = {};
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
}

// Plain decimals ("-12.345") are numbers for certain; anything else is
// settled by the number reading itself. The common case stays cheap on the
// reading thread, which also feeds the conversion threads.
bool IsPlainDecimal(std::string_view token) {
  std::size_t i = (!token.empty() && token[0] == '-') ? 1 : 0;
  const std::size_t digits_start = i;
  while (i < token.size() && token[i] >= '0' && token[i] <= '9') ++i;
  if (i == digits_start) return false;
  if (i == token.size()) return true;
  if (token[i] != '.') return false;
  const std::size_t fraction_start = ++i;
  while (i < token.size() && token[i] >= '0' && token[i] <= '9') ++i;
  return i == token.size() && i > fraction_start;
}

bool IsNumber(std::string_view token) {
  return IsPlainDecimal(token) || ParseReal(token).error_position == 0;
}

// A token that is not a number in its whole length is stored as 0; the
// stored map keeps that 0, and standard error (or the watcher) tells where
// it came from.
void CheckPointText(ReadState& state, std::string_view line, std::uint32_t number,
                    bool starts_polyline) {
  std::string_view latitude;
  std::string_view longitude;
  SplitTokensOf(line, latitude, longitude);
  const bool latitude_bad = !IsNumber(latitude);
  const bool longitude_bad = !IsNumber(longitude);
  if ((latitude_bad || longitude_bad) && state.warn) {
    state.log.Warn(state.physical_line, line, latitude_bad, longitude_bad);
  }
  if (state.watcher != nullptr) {
    RawLineReading reading;
    reading.line_number = state.physical_line;
    reading.text = line;
    reading.use = RawLineUse::kPoint;
    reading.point_number = number;
    reading.starts_polyline = starts_polyline;
    reading.latitude_bad = latitude_bad;
    reading.longitude_bad = longitude_bad;
    state.watcher->TakeLine(reading);
  }
}

// A break line read from the file (not the one the reading starts with).
void WatchBreakLine(const ReadState& state, std::string_view line) {
  if (state.watcher == nullptr || state.physical_line == 0) return;
  RawLineReading reading;
  reading.line_number = state.physical_line;
  reading.text = line;
  reading.use = RawLineUse::kBreak;
  state.watcher->TakeLine(reading);
}

// A break line separates polylines: it is empty or begins with a blank. A
// line that begins with a tab is a point line (whose latitude comes out 0).
bool IsBreakLine(const ShortString& line) {
  return line.Empty() || line[0] == ' ';
}

// A failed read leaves its error pending; the reading loop then ends at once
// and hands it to its caller.
bool ReadFailed() {
  return PendingIoError() != 0;
}

// The first of `a` or `b` in [begin, end), or end.
const char* FirstOf(const char* begin, const char* end, char a, char b) {
  const auto* at_a = static_cast<const char*>(std::memchr(begin, a, end - begin));
  if (at_a != nullptr) end = at_a;
  const auto* at_b = static_cast<const char*>(std::memchr(begin, b, end - begin));
  return at_b != nullptr ? at_b : end;
}

// A line that lies whole in the input buffer, its line end included, is
// taken from it directly: ReadTextInto and SkipLine would read no more of
// the file for it, so the result is theirs and no read can fail. False
// (nothing taken) for a line that runs past the buffer, whose reading
// refills it and so is left to them.
bool TakeBufferedLine(TextInput& raw_file, ShortString& line) {
  constexpr char kCtrlZ = 26;
  if (!raw_file.open || PendingIoError() != 0 || raw_file.position >= raw_file.fill) return false;
  const char* begin = raw_file.buffer.data() + raw_file.position;
  const char* end = raw_file.buffer.data() + raw_file.fill;
  const auto* line_feed = static_cast<const char*>(std::memchr(begin, '\n', end - begin));
  const char* stop = FirstOf(begin, line_feed != nullptr ? line_feed : end, '\r', kCtrlZ);
  if (stop == end) return false;
  std::size_t next = static_cast<std::size_t>(stop - begin);
  if (*stop == '\r') {
    // Whether a line feed follows is known only once the next byte is in.
    if (stop + 1 == end) return false;
    next += (stop[1] == '\n') ? 2 : 1;
  } else if (*stop == '\n') {
    next += 1;
  }
  // A Ctrl-Z ends the file and stays where it is.
  const std::size_t length = static_cast<std::size_t>(stop - begin);
  line.Mutable().assign(begin, length < line.Capacity() ? length : line.Capacity());
  raw_file.position += next;
  return true;
}

void ReadRawLine(TextInput& raw_file, ShortString& line, ReadState& state) {
  ++state.physical_line;
  if (TakeBufferedLine(raw_file, line)) return;
  ReadTextInto(raw_file, line);
  SkipLine(raw_file);
}

// Each point is handed on as soon as its line is read.
class PointStepSink final : public PointLineSink {
 public:
  PointStepSink(const PointStep& step, ProgressStep progress) : step_(step), progress_(progress) {}
  void StartPoint(std::uint32_t number) override {
    if (progress_ != nullptr && (number & 0xFF) == 0) progress_(number);
  }
  void TakePoint(std::uint32_t number, bool starts_polyline, std::string_view line) override {
    RawPoint point;
    point.point_number = number;
    point.starts_polyline = starts_polyline;
    SplitRawLine(line, point);
    step_(point);
  }
  void Finish(std::uint32_t count) override {
    if (progress_ != nullptr) progress_(count);
  }

 private:
  const PointStep& step_;
  ProgressStep progress_;
};

}  // namespace

void RawWarningLog::Warn(std::uint64_t line_number, std::string_view line, bool latitude_bad,
                         bool longitude_bad) {
  ++warnings_;
  if (warnings_ > kMaxWarningsPerFile) return;
  std::string text = "Warning: " + file_name_ + " line " + std::to_string(line_number) + ": \"" +
                     std::string(line) + "\": ";
  if (latitude_bad && longitude_bad) {
    text += "latitude and longitude are not numbers";
  } else {
    text += latitude_bad ? "latitude is not a number" : "longitude is not a number";
  }
  text += ", stored as 0\n";
  WriteWarning(text);
}

void RawWarningLog::Finish() const {
  if (warnings_ <= kMaxWarningsPerFile) return;
  WriteWarning("Warning: " + file_name_ + ": " + std::to_string(warnings_) +
               " lines in all with a value stored as 0\n");
}

void SplitRawTokens(std::string_view line, std::string_view& latitude,
                    std::string_view& longitude) {
  SplitTokensOf(line, latitude, longitude);
}

void SplitRawLine(std::string_view line, RawPoint& point) {
  std::string_view latitude;
  std::string_view longitude;
  SplitTokensOf(line, latitude, longitude);
  // A token that is not a number in its whole length gives 0.
  point.latitude = ParseReal(latitude).value;
  point.longitude = ParseReal(longitude).value;
}

// One parse gives both the value and whether the token was a number in its
// whole length, as the reading's own check decides it.
void SplitRawLine(std::string_view line, RawPoint& point, bool& latitude_bad, bool& longitude_bad) {
  std::string_view latitude;
  std::string_view longitude;
  SplitTokensOf(line, latitude, longitude);
  const auto parsed_latitude = ParseReal(latitude);
  const auto parsed_longitude = ParseReal(longitude);
  point.latitude = parsed_latitude.value;
  point.longitude = parsed_longitude.value;
  latitude_bad = parsed_latitude.error_position != 0;
  longitude_bad = parsed_longitude.error_position != 0;
}

std::uint16_t ReadPointLinesChecked(TextInput& raw_file, PointLineSink& sink,
                                    RawLineWatcher* watcher, RawWarnings warnings) {
  // Reading starts as if a break line stood before the first line, so the
  // first line is always a point and always begins a polyline.
  ShortString line(" ", kRawLineCapacity);
  std::uint32_t counter = 0;
  ReadState state(raw_file);
  state.watcher = watcher;
  state.warn = warnings == RawWarnings::kOnStandardError;
  state.check = watcher != nullptr || state.warn;
  for (;;) {
    ++counter;
    sink.StartPoint(counter);
    // The line after a break line is taken as a point whatever it holds,
    // even another break line: two empty lines in a row give a point at 0,0.
    const bool starts_polyline = IsBreakLine(line);
    if (starts_polyline) {
      WatchBreakLine(state, line.View());
      ReadRawLine(raw_file, line, state);
    }
    if (ReadFailed()) return PendingIoError();
    if (state.check) CheckPointText(state, line.View(), counter, starts_polyline);
    sink.TakePointLine(state.physical_line, counter, starts_polyline, line.View());

    const bool at_end = AtEnd(raw_file);
    if (ReadFailed()) return PendingIoError();
    if (at_end) break;
    ReadRawLine(raw_file, line, state);
    if (ReadFailed()) return PendingIoError();
    // The last line of the file is still a point when it follows a point
    // line and is one itself; the next pass takes it without reading. A
    // trailing break line gives no point.
    const bool last = AtEnd(raw_file);
    if (ReadFailed()) return PendingIoError();
    if (last && IsBreakLine(line)) {
      WatchBreakLine(state, line.View());
      break;
    }
  }
  sink.Finish(counter);
  if (state.warn) state.log.Finish();
  return 0;
}

std::uint16_t ReadRawPointsChecked(TextInput& raw_file, const PointStep& point_step,
                                   ProgressStep progress, RawLineWatcher* watcher,
                                   RawWarnings warnings) {
  PointStepSink sink(point_step, progress);
  return ReadPointLinesChecked(raw_file, sink, watcher, warnings);
}

}  // namespace mapdata
