/*
 * Picks where zmtool view draws, claims and releases that terminal or window, sends frames and
 * status, and turns what arrives into input events. SelectViewDisplay settles the kind,
 * StartViewDisplay then takes it (probing and measuring a terminal), and StopViewDisplay releases
 * it only after a start. In between, ViewFrameSize, ShowViewFrame and PollViewDisplay share the
 * resized flag, the last shown picture and the status, so a terminal is written only when
 * something differs. A failed or hung-up terminal becomes kNone, with the reason in lost.
 */
#include "zmtool/ViewDisplay.h"

#include <algorithm>
#include <cstdlib>

#include "display/Braille.h"
#include "display/HalfBlocks.h"
#include "display/SixelGraphics.h"
#include "display/TermSize.h"
#include "display/Terminal.h"
#include "display/Window.h"
#include "zmtool/Tool.h"

using common::kExitOutput;
using namespace display;

namespace {

// A terminal that answers nothing costs this once; every terminal that
// answers anything answers the device attributes, which end the wait.
constexpr int kProbeTimeoutMs = 1000;
// After the probe, the start of a late answer waits this long for its end.
constexpr int kAnswerGraceMs = 300;

// A variable that is set but empty does not count as a display server.
bool DisplayServerNamed() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

bool OnTerminal(const ViewDisplay& d) {
  return d.kind != ViewDisplayKind::kNone && d.kind != ViewDisplayKind::kWindow;
}

void Measure(ViewDisplay& d) {
  const TerminalArea area = MeasureTerminal(d.answers.answers);
  // At least two columns and rows and at least a pixel a cell, so the divisions by rows and the
  // status line's length stay positive.
  d.columns = std::max(area.columns, 2);
  d.rows = std::max(area.rows, 2);
  d.pixel_width = std::max(area.pixel_width, d.columns);
  d.pixel_height = std::max(area.pixel_height, d.rows);
}

// The cell grid under the picture: every row but the status line's.
int PictureRows(const ViewDisplay& d) {
  return std::max(d.rows - 1, 1);
}

std::string StatusLine(const ViewDisplay& d, const std::string& status) {
  // Moves to the first column of the last row, turns on reverse video, writes the status cut to
  // one column less than the width, and clears the rest of the line.
  std::string text = status.substr(0, static_cast<std::size_t>(d.columns - 1));
  return "\x1b[" + std::to_string(d.rows) + ";1H\x1b[0m\x1b[7m" + text + "\x1b[0m\x1b[K";
}

// The help text in a box at the top left, over the picture; the cells it
// covers are drawn again when it goes.
std::string HelpLines(const std::string& help) {
  std::string out = "\x1b[0m";
  int row = 2;
  // Each help line starts at row 2, column 3, padded by a space on each side in reverse video; a
  // trailing newline adds no empty line.
  std::size_t start = 0;
  while (start < help.size()) {
    std::size_t end = help.find('\n', start);
    if (end == std::string::npos) end = help.size();
    out += "\x1b[" + std::to_string(row++) + ";3H\x1b[7m " + help.substr(start, end - start) +
           " \x1b[0m";
    start = end + 1;
  }
  return out;
}

// Runs inside Xlib once the X server is gone (killed, or its connection
// cut): the window is dead and Xlib must not get control back.
void OnWindowLost() {
  Fail(kExitOutput, "view: the connection to the display server was lost");
}

void LoseTerminal(ViewDisplay& d) {
  d.kind = ViewDisplayKind::kNone;
  d.lost = "view: the terminal went away";
}

std::string TerminalPicture(ViewDisplay& d, const Picture& frame) {
  std::string out;
  const int rows = PictureRows(d);
  if (d.kind == ViewDisplayKind::kBraille || d.kind == ViewDisplayKind::kBlocks) {
    const bool braille = d.kind == ViewDisplayKind::kBraille;
    const CellShape& shape = braille ? kBrailleCell : kHalfBlockCell;
    const PictureArea area = FillCells(d.columns, rows, shape);
    CellGrid wanted = braille ? RenderBraille(frame, d.columns, rows, area)
                              : RenderBlocks(frame, d.columns, rows, area);
    // After a resize the screen is cleared and the changes are worked out against an empty grid,
    // so every cell is written; otherwise only cells that differ from the last grid go out.
    if (d.resized) out += "\x1b[0m\x1b[2J";
    out += braille ? DrawBrailleChanges(d.resized ? CellGrid{} : d.cells, wanted)
                   : DrawBlockChanges(d.resized ? CellGrid{} : d.cells, wanted);
    d.cells = std::move(wanted);
    return out;
  }
  // Images are sent whole each time, at the top left.
  if (d.resized) out += "\x1b[0m\x1b[2J";
  if (d.kind == ViewDisplayKind::kKitty) {
    out += KittyFrame(d.kitty, frame, CellPosition{});
  } else {
    out += SixelFrame(frame, 0, 0);
  }
  return out;
}

}  // namespace

bool ParseViewDisplay(const std::string& name, ViewDisplayChoice& choice) {
  static const struct {
    const char* name;
    ViewDisplayChoice choice;
  } kNames[] = {
      {"terminal", ViewDisplayChoice::kTerminal}, {"kitty", ViewDisplayChoice::kKitty},
      {"sixel", ViewDisplayChoice::kSixel},       {"braille", ViewDisplayChoice::kBraille},
      {"blocks", ViewDisplayChoice::kBlocks},     {"window", ViewDisplayChoice::kWindow},
      {"none", ViewDisplayChoice::kNone}};
  for (const auto& n : kNames) {
    if (name == n.name) {
      choice = n.choice;
      return true;
    }
  }
  return false;
}

bool SelectViewDisplay(ViewDisplay& d, ViewDisplayChoice choice, std::string& message) {
  d.choice = choice;
  std::string reason;
  switch (choice) {
    case ViewDisplayChoice::kAuto:
      // A terminal wins over a window; its cell or image kind is settled once StartViewDisplay has
      // probed it.
      if (OpenTerminal()) {
        d.choice = ViewDisplayChoice::kTerminal;
        d.kind = ViewDisplayKind::kBraille;  // until the terminal has answered
      } else if (DisplayServerNamed() && WindowDisplayBuilt() && ConnectWindowSystem(reason)) {
        d.kind = ViewDisplayKind::kWindow;
      } else {
        message = "no terminal and no window to show the map in (--display none draws frames only)";
        return false;
      }
      return true;
    case ViewDisplayChoice::kWindow:
      if (!WindowDisplayBuilt() || !ConnectWindowSystem(reason)) {
        message = "--display window: " +
                  (WindowDisplayBuilt() ? reason.substr(0, 160) : std::string("not in this build"));
        return false;
      }
      d.kind = ViewDisplayKind::kWindow;
      return true;
    case ViewDisplayChoice::kNone:
      d.kind = ViewDisplayKind::kNone;
      return true;
    default:
      // Terminal, kitty, sixel, braille and blocks land here; kTerminal starts as braille, as
      // kAuto does.
      if (!OpenTerminal()) {
        message = "--display: there is no controlling terminal";
        return false;
      }
      d.kind = choice == ViewDisplayChoice::kKitty    ? ViewDisplayKind::kKitty
               : choice == ViewDisplayChoice::kSixel  ? ViewDisplayKind::kSixel
               : choice == ViewDisplayChoice::kBlocks ? ViewDisplayKind::kBlocks
                                                      : ViewDisplayKind::kBraille;
      return true;
  }
}

void StartViewDisplay(ViewDisplay& d) {
  d.started = true;
  if (d.kind == ViewDisplayKind::kWindow) {
    SetWindowTitle("zmtool view");
    SetWindowLostHandler(&OnWindowLost);
    OpenWindow(d.window_width, d.window_height);
    return;
  }
  if (!OnTerminal(d)) return;
  BeginTerminalSession(TerminalUse::kDrawAndRead, true);
  // Only an undecided terminal or an image protocol probes; braille and blocks draw without
  // asking.
  const bool wants_answers = d.choice == ViewDisplayChoice::kTerminal ||
                             d.kind == ViewDisplayKind::kKitty || d.kind == ViewDisplayKind::kSixel;
  if (wants_answers) {
    // Keys typed during the probe are few and early; they are dropped.
    ProbeTerminal(d.answers, kProbeTimeoutMs);
    // Answers that come after the probe are still filtered out of the keys until this time.
    d.answers_expected_until_ms = MonotonicMs() + kAnswerGraceMs;
    if (d.choice == ViewDisplayChoice::kTerminal) {
      d.kind = d.answers.answers.kitty   ? ViewDisplayKind::kKitty
               : d.answers.answers.sixel ? ViewDisplayKind::kSixel
                                         : ViewDisplayKind::kBraille;
    }
  }
  if (d.kind == ViewDisplayKind::kKitty) SetTerminalLeaveExtra(kKittyLeaveImages);
  Measure(d);
}

void StopViewDisplay(ViewDisplay& d) {
  if (!d.started) return;
  d.started = false;
  if (d.kind == ViewDisplayKind::kWindow) CloseWindow();
  if (OnTerminal(d)) EndTerminalSession();
}

void ViewFrameSize(ViewDisplay& d, int& width, int& height) {
  width = d.none_width;
  height = d.none_height;
  if (d.kind == ViewDisplayKind::kWindow) {
    if (!WindowSize(width, height)) width = d.window_width, height = d.window_height;
  } else if (d.kind == ViewDisplayKind::kBraille) {
    // Braille gives 2 by 4 dots a cell, half blocks 1 by 2.
    width = d.columns * 2, height = PictureRows(d) * 4;
  } else if (d.kind == ViewDisplayKind::kBlocks) {
    width = d.columns, height = PictureRows(d) * 2;
  } else if (OnTerminal(d)) {
    width = d.pixel_width;
    // Image terminals leave the status row out: 384 pixels over 24 rows is 16 a row, so 23 rows
    // give 368.
    height = d.pixel_height / d.rows * PictureRows(d);
  }
  width = std::max(width, 1);
  height = std::max(height, 1);
}

void ViewEventPixel(const ViewDisplay& d, const MouseEvent& m, int width, int height, double& x,
                    double& y) {
  if (!m.in_cells) {
    x = m.x, y = m.y;
    return;
  }
  // A cell event lands at its cell's centre: column 10 of 80 in a 160-pixel frame gives x = 21.
  x = (m.x + 0.5) * width / d.columns;
  y = (m.y + 0.5) * height / PictureRows(d);
}

bool ShowViewFrame(ViewDisplay& d, const Picture& frame, const std::string& status,
                   const std::string& help) {
  // Also true after a resize, so a frame the same as the last is drawn again then.
  const bool changed =
      d.resized || !(frame.width == d.shown.width && frame.height == d.shown.height &&
                     frame.pixels == d.shown.pixels);
  if (d.kind == ViewDisplayKind::kWindow) {
    if (changed) DrawWindow(frame, 0, 0);
    // A window has no status line: the help, when given, takes the title in place of the status.
    const std::string title = help.empty() ? status : "keys: " + help;
    if (title != d.status_shown) SetWindowTitle(title);
    d.status_shown = title;
  } else if (OnTerminal(d)) {
    std::string out;
    // The help box covers cells: with it shown or just gone, the picture
    // is drawn whole again.
    const bool help_change = !help.empty() || d.status_shown.find('\x1f') != std::string::npos;
    if (help_change) d.resized = true;
    if (changed || help_change) out += TerminalPicture(d, frame);
    // A trailing 0x1f in status_shown records that help covered the picture, so the first frame
    // after the help goes is drawn whole.
    const std::string shown_key = status + (help.empty() ? "" : "\x1f");
    // Clearing the screen also erases the status line, so it is written again with the picture.
    if (changed || help_change || shown_key != d.status_shown) out += StatusLine(d, status);
    if (!help.empty()) out += HelpLines(help);
    d.status_shown = shown_key;
    if (!out.empty() && !WriteTerminal(out)) LoseTerminal(d);
  }
  d.resized = false;
  // The shown copy changes only with the picture, so later calls compare against the last frame;
  // with no display it still follows the frames.
  if (changed) d.shown = frame;
  return changed;
}

void PollViewDisplay(ViewDisplay& d, InputEvents& events, int wait_ms) {
  if (d.kind == ViewDisplayKind::kWindow) {
    PollWindow(events, wait_ms);
    for (const InputEvent& e : events) {
      // A window that was resized or uncovered is drawn whole by the next ShowViewFrame.
      if (e.kind == InputKind::kResize || e.kind == InputKind::kRedraw) d.resized = true;
    }
    return;
  }
  if (!OnTerminal(d)) return;
  if (TakeTerminalRedrawRequest()) {
    d.resized = true;
    d.kitty = KittyState{};
  }
  if (TakeTerminalResize()) {
    Measure(d);
    d.resized = true;
    events.push_back(InputEvent{InputKind::kResize, {}, {}});
    // A resize is reported alone; input is read on the next call.
    return;
  }
  const bool waited = WaitForTerminalInput(wait_ms);
  if (TerminalHungUp()) {
    LoseTerminal(d);
    return;
  }
  std::string bytes = ReadTerminalBytes();
  std::string keys;
  // Once the grace time is over, what StopExpectingAnswers returns goes to the keys ahead of the
  // new bytes.
  if (d.answers.expecting && MonotonicMs() >= d.answers_expected_until_ms) {
    keys = StopExpectingAnswers(d.answers);
  }
  keys += FilterAnswers(d.answers, bytes, !waited || bytes.empty());
  DecodeTermInput(d.decoder, keys, bytes.empty(), events);
}
