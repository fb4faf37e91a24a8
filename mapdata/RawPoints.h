#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "common/ExtendedNumber.h"
#include "common/TextInput.h"

// One point of a raw map data file, as the reading loop hands it on.
struct RawPoint {
  bool starts_polyline = false;
  Extended latitude{};             // degrees, as parsed; 0 for a token that is no number
  Extended longitude{};            // degrees, as parsed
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
  // The file is read: `count` points.
  virtual void Finish(std::uint32_t count) = 0;

 protected:
  ~PointLineSink() = default;
};

// Reads the open raw file to its end and hands every point line to `sink`.
// A failed read ends the reading: the error number is returned and stays
// pending (see IoError.h); 0 when the whole file was read. Nothing goes to
// the console; warnings about values stored as 0 go to standard error.
std::uint16_t ReadPointLinesChecked(TextInput& raw_file, PointLineSink& sink);

// The latitude and longitude of a point line.
void SplitRawLine(std::string_view line, RawPoint& point);

using PointStep = std::function<void(const RawPoint&)>;

// Where a caller counts progress: called before every 256th point (before
// its line is read, when a break line precedes it) and with the final
// count.
using ProgressStep = void (*)(std::uint32_t count);

// Reads the open raw file to its end and hands every point to `point_step`
// in file order, and the counts to `progress` when given; a failed read is
// returned (its error number, still pending) as by ReadPointLinesChecked.
std::uint16_t ReadRawPointsChecked(TextInput& raw_file, const PointStep& point_step,
                                   ProgressStep progress = nullptr);
