#pragma once

#include <cstdint>
#include <string_view>

namespace common {

// A progress line on standard error for a long piece of work: what is done,
// how far through (a percentage where the total is known) and the rate.
// Shown only when standard error is a terminal, once the work has gone on
// for about a second (ZEMLARO_PROGRESS_DELAY_MS, in milliseconds, sets the
// wait, for tests), redrawn a few times a second, and cleared at its end
// and before any message a tool writes (Complain, FailRun), so a message
// never follows half a line. Nothing at all when progress is turned off
// (--quiet) or standard error is a file or a pipe.
//
// A tool turns it off with SetProgressQuiet before its work. A piece of
// work calls StartProgress, then AdvanceProgress with the count done so far
// as often as it likes (a counter and a test; the clock is read every few
// thousand calls), then EndProgress. Starting a new piece ends the last.

void SetProgressQuiet(bool quiet);

// `what` names the work ("reading WORLD.ZM1"), `unit` what is counted
// ("points", "bytes"); `total` is the count at the end, 0 when unknown.
void StartProgress(std::string_view what, std::string_view unit, std::uint64_t total);
void EndProgress();
// Takes the line off the terminal, if one shows; it comes back at the next
// redraw of work still going.
void ClearProgressLine();

namespace progress_detail {
struct State {
  bool active = false;
  std::uint32_t countdown = 0;
  std::uint64_t done = 0;
};
extern State state;
void Tick();
}  // namespace progress_detail

// For coarse steps (an image, a file), each of which may take long: the
// clock is read at every call.
void StepProgress(std::uint64_t done);

inline void AdvanceProgress(std::uint64_t done) {
  progress_detail::State& s = progress_detail::state;
  if (!s.active) return;
  s.done = done;
  if (--s.countdown == 0) progress_detail::Tick();
}

}  // namespace common
