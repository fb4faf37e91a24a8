#pragma once

#include <string>
#include <string_view>

// Asking the terminal what it can show. One request goes out at start: the
// graphics protocol query, the text area and cell sizes in pixels
// (CSI 14 t, CSI 16 t) and, last, the primary device attributes (CSI c),
// which every terminal answers and answers after the others, so its answer
// ends the wait. The answers come back through the keyboard input, possibly
// late and in pieces; a whole answer is taken out of it here whenever it
// comes. Only while answers are still expected is the start of one held
// back for its rest: a terminal that never ends an answer must not swallow
// the keys typed after it.

namespace display {

extern const char kProbeRequest[];

struct ProbeAnswers {
  bool attributes_seen = false;  // the device attributes answered: nothing more will come
  bool kitty = false;            // the graphics protocol query answered OK
  bool sixel = false;            // device attributes list 4 (sixel graphics)
  int text_width = 0;            // pixels, 0 when not reported
  int text_height = 0;
  int cell_width = 0;
  int cell_height = 0;
  std::string graphics_reply;    // what the graphics query was answered, "OK" or an error
  std::string attributes;        // the device attributes' parameters, from "?"
  std::string said;              // every answer taken out, as it came
  int attributes_after_ms = -1;  // when the device attributes came, from the request
};

// An answer longer than this is not one of ours.
constexpr std::size_t kLongestAnswer = 128;

struct AnswerFilter {
  std::string pending;  // the start of what may be an answer
  ProbeAnswers answers;
  bool expecting = false;  // the probe went out and its answers may still be on the way
};

// Takes the answers out of `bytes` (after what was pending) and returns the
// rest, the typed keys, in order. While answers are expected, the start of
// one at the end stays pending, up to kLongestAnswer bytes; when
// `input_idle` says no more bytes came, a pending lone ESC or a start that
// cannot be an answer is given back as keys. When no answer is expected,
// an unfinished sequence is given back at once: the key decoder waits for
// its rest as for any key sequence.
std::string FilterAnswers(AnswerFilter& filter, std::string_view bytes, bool input_idle);

// Answers are no longer expected: whatever was held back is given back as
// keys.
std::string StopExpectingAnswers(AnswerFilter& filter);

// Writes the request to the terminal (raw mode already on) and reads
// answers until the device attributes arrive or `timeout_ms` passes. Keys
// typed meanwhile are returned for the keyboard. Answers are expected from
// then on, until StopExpectingAnswers.
std::string ProbeTerminal(AnswerFilter& filter, int timeout_ms);

// What the terminal answered, in lines for a person to read; `timeout_ms`
// is how long it was given.
std::string DescribeAnswers(const ProbeAnswers& answers, int timeout_ms);

// Milliseconds on the monotonic clock.
long long MonotonicMs();

}  // namespace display
