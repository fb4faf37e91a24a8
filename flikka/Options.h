#pragma once

#include <cstdint>

#include "common/Strings.h"

// What the command line asks of the show.
struct ShowOptions {
  common::ShortString input_name{63};
  std::uint16_t delay_steps = 0;  // 10 ms steps after each shown screen
  bool delay_on = false;
  std::uint16_t repetitions = 1;  // 0: without end
  bool stop_keys_only = false;    // /K
};

// "FLIKKA ", the version, "  --  " and the credit line, with a line end.
void WriteBanner();
// The options of the command line, or the end of the program (no parameters:
// the usage line and kFlikkaExitUsage; faults: QuitWithMessage with
// kFlikkaExitCommandLineFault).
ShowOptions ParseShowOptions();
