#pragma once

#include <string>
#include <string_view>

// Asking the terminal what it can show. One request goes out at start: the
// graphics protocol query, the text area and cell sizes in pixels
// (CSI 14 t, CSI 16 t) and, last, the primary device attributes (CSI c),
// which every terminal answers and answers after the others, so its answer
// ends the wait. The answers come back through the keyboard input, possibly
// late and in pieces; they are taken out of it here, also after the wait
// is over, and never become keys.

namespace platform {

extern const char kProbeRequest[];

struct ProbeAnswers {
  bool attributes_seen = false;  // the device attributes answered: nothing more will come
  bool kitty = false;            // the graphics protocol query answered OK
  bool sixel = false;            // device attributes list 4 (sixel graphics)
  int text_width = 0;            // pixels, 0 when not reported
  int text_height = 0;
  int cell_width = 0;
  int cell_height = 0;
};

struct AnswerFilter {
  std::string pending;  // the start of what may be an answer
  ProbeAnswers answers;
};

// Takes the answers out of `bytes` (after what was pending) and returns the
// rest, the typed keys, in order. The start of an answer at the end stays
// pending; when `input_idle` says no more bytes came, a pending lone ESC or
// a start that cannot be an answer is given back as keys.
std::string FilterAnswers(AnswerFilter& filter, std::string_view bytes, bool input_idle);

// Writes the request to the terminal (raw mode already on) and reads
// answers until the device attributes arrive or `timeout_ms` passes. Keys
// typed meanwhile are returned for the keyboard.
std::string ProbeTerminal(AnswerFilter& filter, int timeout_ms);

}  // namespace platform
