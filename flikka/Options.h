#pragma once

#include <cstdint>
#include <string>

#include "common/Strings.h"

// Option state, set once by ParseShowOptions and only read afterwards.
struct ShowOptions {
  ShortString input_name{63};
  std::uint16_t delay_steps = 0;  // 10 ms steps after each shown screen
  bool delay_on = false;
  std::uint16_t repetitions = 1;  // 0: without end
  bool stop_keys_only = false;    // /K
};

extern ShowOptions Options;

// "FLIKKA 1.1  --  " and the credit line, with a line end.
void WriteBanner();
// Fills Options from the command line or ends the program (usage: exit 1;
// faults: QuitWithMessage with 4). The caller resets LastKey afterwards.
void ParseShowOptions();
// Sets text mode back, writes the message and a line end, ends with `code`.
[[noreturn]] void QuitWithMessage(std::uint8_t code, std::string_view message);
