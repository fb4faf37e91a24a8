#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "common/TextInput.h"

// One point of a raw map data file, as the reading loop hands it on.
struct RawPoint {
  bool starts_polyline = false;
  long double latitude = 0;        // degrees, as parsed; 0 for a token that is no number
  long double longitude = 0;       // degrees, as parsed
  std::uint32_t point_number = 0;  // 1 for the first point of the file
};

// Only the first 80 characters of a raw line count.
constexpr std::size_t kRawLineCapacity = 80;

using PointStep = std::function<void(const RawPoint&)>;

// Reads the open raw file to its end, hands every point to `point_step` in
// file order, writes the progress counter every 256 points and the final
// count. The console line is open (it ends in a carriage return) on entry.
void ReadRawPoints(TextInput& raw_file, const PointStep& point_step);
