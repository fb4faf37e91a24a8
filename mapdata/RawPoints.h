#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/ExtendedNumber.h"
#include "common/TextInput.h"

namespace mapdata {

// One point of a raw map data file, as the reading loop hands it on.
struct RawPoint {
  bool starts_polyline = false;
  common::Extended latitude{};     // degrees, as parsed; 0 for a token that is no number
  common::Extended longitude{};    // degrees, as parsed
  std::uint32_t point_number = 0;  // 1 for the first point of the file
};

// Only the first 80 characters of a raw line count.
constexpr std::size_t kRawLineCapacity = 80;

// Where the reading loop hands the point lines, in file order.
class PointLineSink {
 public:
  // Point `number` begins, before its line is read when a break line
  // precedes it (the converter's progress counter is due here at every
  // 256th point).
  virtual void StartPoint(std::uint32_t number) = 0;
  // The point's line: at most kRawLineCapacity characters, no line end.
  virtual void TakePoint(std::uint32_t number, bool starts_polyline, std::string_view line) = 0;
  // The same, with the physical line the point was read from (from 1); a
  // sink that reads the values itself and writes its own warnings (see
  // RawWarningLog) takes it here.
  virtual void TakePointLine(std::uint64_t line_number, std::uint32_t number, bool starts_polyline,
                             std::string_view line) {
    static_cast<void>(line_number);
    TakePoint(number, starts_polyline, line);
  }
  // The file is read: `count` points.
  virtual void Finish(std::uint32_t count) = 0;

 protected:
  ~PointLineSink() = default;
};

// What the reading made of one physical line of the file: a point, or a
// break line that ends the polyline before it and gives no point.
enum class RawLineUse { kPoint, kBreak };

struct RawLineReading {
  std::uint64_t line_number = 0;  // physical line, from 1
  std::string_view text;          // its first kRawLineCapacity characters, no line end
  RawLineUse use = RawLineUse::kPoint;
  // For a point: its number, whether it starts a polyline, and which of
  // its two tokens is no number and so stored as 0.
  std::uint32_t point_number = 0;
  bool starts_polyline = false;
  bool latitude_bad = false;
  bool longitude_bad = false;
};

// Where a caller that examines raw text hears of every line the reading
// takes, in file order, as it is taken.
class RawLineWatcher {
 public:
  virtual void TakeLine(const RawLineReading& reading) = 0;

 protected:
  ~RawLineWatcher() = default;
};

// Whether the reading writes its warnings about values stored as 0 to
// standard error; a caller that reports every line itself turns them off.
// kBySink leaves them to a sink that parses the lines anyway and writes
// them through a RawWarningLog in file order (only without a watcher,
// which needs the reading to check each line).
enum class RawWarnings { kOnStandardError, kNone, kBySink };

// The warnings about values stored as 0 of one raw file, on standard error:
// the first few lines one by one, then a total.
class RawWarningLog {
 public:
  explicit RawWarningLog(std::string_view file_name) : file_name_(file_name) {}
  void Warn(std::uint64_t line_number, std::string_view line, bool latitude_bad,
            bool longitude_bad);
  // After the whole file: the total, when lines went unreported.
  void Finish() const;

 private:
  std::string file_name_;
  std::uint32_t warnings_ = 0;
};

// Reads the open raw file to its end and hands every point line to `sink`,
// and every physical line read to `watcher` when given. A failed read ends
// the reading: the error number is returned and stays pending (see
// IoError.h); 0 when the whole file was read. Nothing goes to the console;
// warnings about values stored as 0 go to standard error unless turned off.
std::uint16_t ReadPointLinesChecked(common::TextInput& raw_file, PointLineSink& sink,
                                    RawLineWatcher* watcher = nullptr,
                                    RawWarnings warnings = RawWarnings::kOnStandardError);

// The latitude and longitude of a point line.
void SplitRawLine(std::string_view line, RawPoint& point);
// The same, telling which token is no number and so gives 0.
void SplitRawLine(std::string_view line, RawPoint& point, bool& latitude_bad, bool& longitude_bad);

// The two tokens of a point line, as SplitRawLine reads them: the text
// before the first blank, and the text from there to the next blank.
void SplitRawTokens(std::string_view line, std::string_view& latitude, std::string_view& longitude);

using PointStep = std::function<void(const RawPoint&)>;

// Where a caller counts progress: called before every 256th point (before
// its line is read, when a break line precedes it) and with the final
// count.
using ProgressStep = void (*)(std::uint32_t count);

// Reads the open raw file to its end and hands every point to `point_step`
// in file order, and the counts to `progress` when given; a failed read is
// returned (its error number, still pending) as by ReadPointLinesChecked,
// and so are `watcher` and `warnings`.
std::uint16_t ReadRawPointsChecked(common::TextInput& raw_file, const PointStep& point_step,
                                   ProgressStep progress = nullptr,
                                   RawLineWatcher* watcher = nullptr,
                                   RawWarnings warnings = RawWarnings::kOnStandardError);

}  // namespace mapdata
