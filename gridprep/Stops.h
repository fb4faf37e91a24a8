#pragma once

#include <cstdint>
#include <string_view>

#include "common/ExtendedNumber.h"
#include "common/RecordFile.h"

// The converter's exit codes: every way a run of it ends.
enum GridprepExit : int {
  kGridprepExitDone = 0,
  kGridprepExitUsage = 1,
  kGridprepExitCommandLine = 2,
  kGridprepExitListFile = 3,
  kGridprepExitMapFile = 4,
  kGridprepExitRangeError = 5,
};

// Writes `message` (at most 255 characters) as a line and ends the run.
[[noreturn]] void StopWithMessage(GridprepExit code, std::string_view message);

// Stops the run for a point that cannot be stored: "Range error in line N:"
// (N counts points, not physical lines) and the two values, then closes the
// output file as far as it was written (its header still the placeholder)
// and ends with kGridprepExitRangeError.
[[noreturn]] void StopWithRangeError(common::RecordFile& output, std::uint32_t point_number,
                                     common::Extended latitude, common::Extended longitude);
