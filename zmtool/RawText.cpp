#include "zmtool/RawText.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string_view>
#include <thread>
#include <vector>

#include "common/IoError.h"
#include "common/TextInput.h"
#include "mapdata/RawPointRecords.h"
#include "mapdata/RecordDecoding.h"
#include "zmtool/DoubleText.h"
#include "zmtool/Tool.h"

using common::Extended;
using common::ExtendedFromDouble;
using common::ExtendedToDouble;
using mapdata::FitsZm0;
using mapdata::FitsZm2;
using mapdata::FitsZm3;
using mapdata::kRawLineCapacity;
using mapdata::RawLineReading;
using mapdata::RawLineUse;
using mapdata::RawLineWatcher;
using mapdata::RawPoint;
using mapdata::RawWarnings;
using mapdata::SplitRawLine;
using mapdata::SplitRawTokens;

namespace {

using nlohmann::json;

// A value as read, for a message: its double's shortest text.
std::string ValueText(Extended value) {
  const double v = ExtendedToDouble(value);
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "below -1.8e308" : "beyond 1.8e308";
  return DoubleText(v);
}

}  // namespace

namespace {

// The lines, points and polylines of raw text, and the box of its values.
struct RawSummary : RawLineWatcher {
  std::uint64_t lines = 0, points = 0, polylines = 0, lines_with_zeros = 0;
  bool any = false;
  double min_lat = 0, max_lat = 0, min_lon = 0, max_lon = 0;

  void TakeLine(const RawLineReading& reading) override {
    lines = reading.line_number;
    if (reading.use == RawLineUse::kPoint && (reading.latitude_bad || reading.longitude_bad))
      ++lines_with_zeros;
  }
  void TakePoint(const RawPoint& point) {
    ++points;
    polylines += point.starts_polyline;
    const double lat = ExtendedToDouble(point.latitude), lon = ExtendedToDouble(point.longitude);
    if (!any || lat < min_lat) min_lat = lat;
    if (!any || lat > max_lat) max_lat = lat;
    if (!any || lon < min_lon) min_lon = lon;
    if (!any || lon > max_lon) max_lon = lon;
    any = true;
  }
};

std::string DoubleValueText(double value) {
  return ValueText(ExtendedFromDouble(value));
}

}  // namespace

bool InfoOnRawText(OpenedFile& opened, bool as_json) {
  const std::string name = opened.file.name;
  RawSummary s;
  std::string error;
  if (!ReadRawText(
          opened, [&s](const RawPoint& point, std::string_view) { s.TakePoint(point); }, error,
          &s)) {
    Complain(name + ": " + error);
    return false;
  }
  if (as_json) {
    const json j = {{"file", name},
                    {"kind", FileKindName(FileKind::kRawText)},
                    {"lines", s.lines},
                    {"points", s.points},
                    {"polylines", s.polylines},
                    {"box",
                     {{"min_lon", s.min_lon},
                      {"min_lat", s.min_lat},
                      {"max_lon", s.max_lon},
                      {"max_lat", s.max_lat}}},
                    {"lines_with_values_stored_as_0", s.lines_with_zeros}};
    PutText(stdout, j.dump(-1, ' ', false, json::error_handler_t::replace) + "\n");
    return true;
  }
  std::string out = name + ": raw map text (ZM1), as gridprep reads it\n";
  out += "  lines          " + std::to_string(s.lines) + "\n";
  out += "  points         " + std::to_string(s.points) + " in " +
         Counted(s.polylines, "polyline", "polylines") + "\n";
  out += "  box            longitude " + DoubleValueText(s.min_lon) + " to " +
         DoubleValueText(s.max_lon) + ", latitude " + DoubleValueText(s.min_lat) + " to " +
         DoubleValueText(s.max_lat) + "\n";
  if (s.lines_with_zeros != 0) {
    out += "  stored as 0    " + std::to_string(s.lines_with_zeros) +
           (s.lines_with_zeros == 1 ? " line" : " lines") +
           " with a value that is no number (zmtool check tells more)\n";
  }
  PutText(stdout, out);
  return true;
}

namespace {

// What a line looks like, beside what the reading took from it.

bool BeginsLikeNumber(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  if (i < text.size() && text[i] == '.') ++i;
  return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

std::string_view WithoutLeadingBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// A token in quotes, with tabs and other control bytes made visible.
std::string Quoted(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\t') {
      out += "\\t";
    } else if (byte < 32 || byte == 127) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "'";
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Why a token of a point line is no number, told by the look of the line.
std::string BadTokenCause(std::string_view text, const RawLineReading& reading) {
  std::string_view latitude, longitude;
  SplitRawTokens(text, latitude, longitude);
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    return "a UTF-8 byte-order mark before the latitude";
  if (text[0] == '>') return "a '>' segment header, which is no polyline break here";
  if (text[0] == '#') return "a '#' comment, which is no comment here";
  if (text[0] == '\t') return "a tab before the latitude";
  if (reading.latitude_bad) {
    if (latitude.find('\t') != std::string_view::npos) return "a tab between the numbers";
    if (latitude.find(',') != std::string_view::npos) return "a comma between the numbers";
    if (latitude.find(';') != std::string_view::npos) return "a semicolon between the numbers";
    return "the latitude " + Quoted(latitude) + " is not a number";
  }
  if (longitude.empty()) {
    const std::size_t blank = text.find(' ');
    if (blank + 1 < text.size() && text[blank + 1] == ' ')
      return "more than one blank between the numbers";
    if (text.size() == kRawLineCapacity)
      return "the longitude runs to the 80th character, where lines are cut";
    return "no longitude after the latitude";
  }
  if (longitude.find('\t') != std::string_view::npos) return "a tab after the longitude";
  if (longitude.find(',') != std::string_view::npos) return "a comma after the longitude";
  return "the longitude " + Quoted(longitude) + " is not a number";
}

std::string PointText(const RawLineReading& reading, const RawPoint& point) {
  return "point " + std::to_string(reading.point_number) + " at latitude " +
         ValueText(point.latitude) + ", longitude " + ValueText(point.longitude);
}

constexpr unsigned kFailsZm3 = 1, kFailsZm2 = 2, kFailsZm0 = 4;

// The forms in which the converter cannot store the point: its range error.
unsigned FailingForms(const RawPoint& point, const RawForms& forms) {
  return (forms.zm3 && !FitsZm3(point) ? kFailsZm3 : 0) |
         (forms.zm2 && !FitsZm2(point) ? kFailsZm2 : 0) |
         (forms.zm0 && !FitsZm0(point) ? kFailsZm0 : 0);
}

// "/3 and /0 stop", as gridprep's switches.
std::string FailingText(unsigned failing) {
  const char* names[3];
  int count = 0;
  if (failing & kFailsZm3) names[count++] = "/3";
  if (failing & kFailsZm2) names[count++] = "/2";
  if (failing & kFailsZm0) names[count++] = "/0";
  std::string text = names[0];
  for (int i = 1; i < count; ++i) text += (i + 1 == count ? " and " : ", ") + std::string(names[i]);
  return text + (count == 1 ? " stops" : " stop");
}

// One line of the file, held until the range checks of its block are done.
struct HeldLine {
  std::uint64_t line_number = 0;
  bool is_point = false;
  RawPoint point;
  std::string notes;  // what the look of the line tells; mostly empty
  unsigned failing = 0;
};

// The range checks are most of check's work on raw text and each point
// stands alone, so the points are held in blocks and a large block is
// shared with a second thread; the findings still come out in file order,
// and the memory stays that of one block whatever the file's size.
constexpr std::size_t kHeldLines = 16384;
constexpr std::size_t kLinesWorthAThread = 4096;

void CheckRanges(std::vector<HeldLine>& lines, std::size_t begin, std::size_t end,
                 const RawForms& forms) {
  for (std::size_t i = begin; i < end; ++i) {
    if (lines[i].is_point) lines[i].failing = FailingForms(lines[i].point, forms);
  }
}

class RawLint final : public RawLineWatcher {
 public:
  RawLint(const std::string& name, const RawForms& forms, bool empty_file)
      : name_(name), forms_(forms), empty_file_(empty_file), held_(kHeldLines) {}

  void TakeLine(const RawLineReading& reading) override {
    lines_ = reading.line_number;
    if (reading.use == RawLineUse::kBreak) {
      // A break line of blanks or nothing is meant as one; the only other
      // breaks worth a word are those that lose a point.
      if (BeginsLikeNumber(WithoutLeadingBlanks(reading.text))) {
        HeldLine& line = Hold(reading.line_number, false);
        line.notes =
            "a blank before the number: gridprep takes the line as a polyline break, and the "
            "point on it is lost";
      }
      return;
    }
    ++points_;
    polylines_ += reading.starts_polyline;
    HeldLine& line = Hold(reading.line_number, true);
    RawPoint& point = line.point;
    point.starts_polyline = reading.starts_polyline;
    point.point_number = reading.point_number;
    SplitRawLine(reading.text, point);
    const std::string_view text = reading.text;
    if (empty_file_) {
      Note(line, "the file is empty: gridprep stores " + PointText(reading, point));
    } else if (text.empty() || text[0] == ' ') {
      Note(line, BreakLineCause(reading) + ": " +
                     (reading.line_number == 1 ? "the first line" : "the line after a break") +
                     " is a point whatever it holds, so gridprep stores " +
                     PointText(reading, point));
    } else if (reading.latitude_bad || reading.longitude_bad) {
      Note(line, BadTokenCause(text, reading) + ": gridprep stores " + PointText(reading, point));
      NoteForeignLook(text);
    }
    const double latitude = ExtendedToDouble(point.latitude);
    const double longitude = ExtendedToDouble(point.longitude);
    // A latitude column that holds longitudes: beyond the poles, but within
    // a turn either way, while the other column fits a latitude.
    if (!reading.latitude_bad && !reading.longitude_bad && std::fabs(latitude) > 90 &&
        std::fabs(latitude) <= 360 && std::fabs(longitude) <= 90) {
      Note(line, "latitude " + ValueText(point.latitude) + " beyond -90..90 with longitude " +
                     ValueText(point.longitude) +
                     " within it: columns swapped? gridprep reads the latitude first");
    }
  }

  // The findings of the lines still held.
  void Flush() {
    if (held_count_ < kLinesWorthAThread) {
      CheckRanges(held_, 0, held_count_, forms_);
    } else {
      const std::size_t half = held_count_ / 2;
      std::thread helper(CheckRanges, std::ref(held_), half, held_count_, std::cref(forms_));
      CheckRanges(held_, 0, half, forms_);
      helper.join();
    }
    for (std::size_t i = 0; i < held_count_; ++i) {
      HeldLine& line = held_[i];
      if (line.failing != 0) {
        Note(line, "gridprep " + FailingText(line.failing) + " with a range error at point " +
                       std::to_string(line.point.point_number) + " (exit code 5): latitude " +
                       ValueText(line.point.latitude) + ", longitude " +
                       ValueText(line.point.longitude));
      }
      if (line.notes.empty()) continue;
      ++findings_;
      out_ += name_ + ": line " + std::to_string(line.line_number) + ": " + line.notes + "\n";
    }
    PutText(stdout, out_);
    out_.clear();
    held_count_ = 0;
  }

  // The summary line, in the form check gives map files.
  void PutSummary() const {
    const std::uint64_t lines = empty_file_ ? 0 : lines_;
    PutText(stdout, name_ + ": raw map text, " + std::to_string(lines) +
                        (lines == 1 ? " line, " : " lines, ") + std::to_string(points_) +
                        (points_ == 1 ? " point in " : " points in ") + std::to_string(polylines_) +
                        (polylines_ == 1 ? " polyline: " : " polylines: ") +
                        (findings_ == 0 ? std::string("sound")
                                        : std::to_string(findings_) +
                                              (findings_ == 1 ? " finding" : " findings")) +
                        "\n");
  }
  std::uint64_t findings() const { return findings_; }

  // One hint for the whole file when its lines look like another program's
  // text: import reads those formats into raw map text.
  void PutImportHint() const {
    if (foreign_look_ == nullptr) return;
    PutText(stdout, name_ + ": hint: the lines look like " + foreign_look_ +
                        "; zmtool import reads such text and writes raw map text or a map "
                        "file\n");
  }

 private:
  HeldLine& Hold(std::uint64_t line_number, bool is_point) {
    if (held_count_ == held_.size()) Flush();
    HeldLine& line = held_[held_count_++];
    line.line_number = line_number;
    line.is_point = is_point;
    line.notes.clear();
    line.failing = 0;
    return line;
  }

  // GMT's multiple-segment text has '>' segment headers and '#' comments;
  // CSV text has commas between its numbers.
  void NoteForeignLook(std::string_view text) {
    if (foreign_look_ != nullptr) return;
    if (text[0] == '>' || text[0] == '#') {
      foreign_look_ = "GMT text ('>' segment headers, '#' comments)";
    } else if (text.find(',') != std::string_view::npos &&
               BeginsLikeNumber(WithoutLeadingBlanks(text))) {
      foreign_look_ = "CSV text (commas between the numbers)";
    }
  }

  static void Note(HeldLine& line, const std::string& text) {
    if (!line.notes.empty()) line.notes += "; ";
    line.notes += text;
  }

  std::string BreakLineCause(const RawLineReading& reading) const {
    if (BeginsLikeNumber(WithoutLeadingBlanks(reading.text))) return "a blank before the number";
    if (reading.line_number == 1) return "a break line at the start of the file";
    return "a second break line in a row";
  }

  const std::string& name_;
  RawForms forms_;
  bool empty_file_;
  std::vector<HeldLine> held_;
  std::size_t held_count_ = 0;
  std::string out_;
  std::uint64_t lines_ = 0, points_ = 0, polylines_ = 0, findings_ = 0;
  const char* foreign_look_ = nullptr;
};

}  // namespace

bool CheckRawText(OpenedFile& opened, const RawForms& forms) {
  const std::string name = opened.file.name;
  RawLint lint(name, forms, opened.file.size == 0);
  std::string error;
  // The findings say what the warnings would, line by line.
  if (!ReadRawText(
          opened, [](const RawPoint&, std::string_view) {}, error, &lint, RawWarnings::kNone)) {
    lint.Flush();
    Complain(name + ": " + error);
    return false;
  }
  lint.Flush();
  lint.PutImportHint();
  lint.PutSummary();
  return lint.findings() == 0;
}
