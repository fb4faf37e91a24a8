#pragma once

#include <cstdint>

#include "common/RecordFile.h"

constexpr int kRangeErrorExitCode = 5;

// Stops the run for a point that cannot be stored: "Range error in line N:"
// (N counts points, not physical lines) and the two values, then closes the
// output file as far as it was written (its header still the placeholder)
// and ends with exit code 5.
[[noreturn]] void StopWithRangeError(RecordFile& output, std::uint32_t point_number,
                                     long double latitude, long double longitude);
