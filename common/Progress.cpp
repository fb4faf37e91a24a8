/*
 * Keeps one progress line on standard error for one piece of work at a time. StartProgress records
 * the work and arms the shared state that the header's inline AdvanceProgress counts down. Every
 * 4096 advances, or at each StepProgress, Tick reads the clock, waits out the start delay and
 * limits redraws to one per 250 ms. Draw then overwrites the line in place. EndProgress disarms
 * the state, and ClearProgressLine erases whatever line is showing.
 */
#include "common/Progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace common {

namespace progress_detail {
// Shared with the inline AdvanceProgress; until StartProgress sets active, every advance returns
// at its first test.
State state;
}  // namespace progress_detail

namespace {

using Clock = std::chrono::steady_clock;

// Calls of AdvanceProgress between looks at the clock.
constexpr std::uint32_t kCallsBetweenLooks = 4096;
constexpr auto kRedraw = std::chrono::milliseconds(250);

struct Work {
  bool quiet = false;
  bool shown = false;  // a line is on the terminal
  std::string what, unit;
  std::uint64_t total = 0;
  Clock::time_point start, drawn;
};

Work work;

// Read again at each Tick; text that is not all digits or is negative falls back to 1000 ms, so
// "250" waits 250 ms but "250ms" waits 1000.
std::chrono::milliseconds Delay() {
  const char* text = std::getenv("ZEMLARO_PROGRESS_DELAY_MS");
  if (text != nullptr && *text != '\0') {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end == '\0' && value >= 0) return std::chrono::milliseconds(value);
  }
  return std::chrono::milliseconds(1000);
}

void Put(const std::string& text) {
  for (std::size_t put = 0; put < text.size();) {
    // Loops because a write may take only part of the text.
    const ssize_t n = write(STDERR_FILENO, text.data() + put, text.size() - put);
    if (n <= 0) return;  // the line is a courtesy: a failed write ends it quietly
    put += static_cast<std::size_t>(n);
  }
}

// A count in at most four digits and a prefix: "512", "46k", "1.2M".
void Amount(double value, char (&text)[32]) {
  // Examples: 9999 gives "9999", 45678 gives "46k", 1234567 gives "1.2M".
  if (value >= 1e9) {
    std::snprintf(text, sizeof text, "%.1fG", value / 1e9);
  } else if (value >= 1e6) {
    std::snprintf(text, sizeof text, "%.1fM", value / 1e6);
  } else if (value >= 1e4) {
    std::snprintf(text, sizeof text, "%.0fk", value / 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.0f", value);
  }
}

// "\rWHAT: 45% (210k of 460k points), 98k points/s", then the rest of
// the terminal line erased.
void Draw(Clock::time_point now) {
  const double done = static_cast<double>(progress_detail::state.done);
  const double seconds = std::chrono::duration<double>(now - work.start).count();
  const char* unit = work.unit.c_str();
  char count[32], total[32], rate[32], part[160];
  Amount(done, count);
  // The rate is the count over the seconds since StartProgress: 210000 done after 2.1 s gives
  // 100000, shown as "100k".
  Amount(seconds > 0 ? done / seconds : 0, rate);
  if (work.total > 0) {
    const double all = static_cast<double>(work.total);
    Amount(all, total);
    // The percentage is rounded: 115000 of 460000 shows " 25%".
    std::snprintf(part, sizeof part, ": %3.0f%% (%s of %s %s), %s %s/s", 100 * done / all, count,
                  total, unit, rate, unit);
  } else {
    std::snprintf(part, sizeof part, ": %s %s, %s %s/s", count, unit, rate, unit);
  }
  std::string line;
  line.reserve(work.what.size() + sizeof part + 8);
  line.push_back('\r');
  line.append(work.what);
  line.append(part);
  line.append("\x1b[K");
  Put(line);
  work.shown = true;
  work.drawn = now;
}

}  // namespace

namespace progress_detail {

void Tick() {
  state.countdown = kCallsBetweenLooks;
  const Clock::time_point now = Clock::now();
  // Nothing shows until the delay has passed since the start.
  if (now - work.start < Delay()) return;
  // A line not yet shown is drawn at once; once shown, it is redrawn at most every 250 ms.
  if (work.shown && now - work.drawn < kRedraw) return;
  Draw(now);
}

}  // namespace progress_detail

void StepProgress(std::uint64_t done) {
  if (!progress_detail::state.active) return;
  progress_detail::state.done = done;
  progress_detail::Tick();
}

void SetProgressQuiet(bool quiet) {
  work.quiet = quiet;
}

void StartProgress(std::string_view what, std::string_view unit, std::uint64_t total) {
  // Ends any earlier work first, so its line is erased and its state disarmed.
  EndProgress();
  // Returning here leaves state inactive, so every later advance does nothing.
  if (work.quiet || isatty(STDERR_FILENO) == 0) return;
  work.what = what;
  work.unit = unit;
  work.total = total;
  work.start = Clock::now();
  // The first clock look comes only after 4096 advances.
  progress_detail::state = {true, kCallsBetweenLooks, 0};
}

void ClearProgressLine() {
  if (!work.shown) return;
  // "\r" goes back to column 0 and "\x1b[K" erases to the end of the line.
  Put("\r\x1b[K");
  work.shown = false;
}

void EndProgress() {
  progress_detail::state.active = false;
  ClearProgressLine();
}

}  // namespace common
