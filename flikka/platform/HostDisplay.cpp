/*
 * Chooses how the emulated screen is shown (braille, half blocks, kitty or sixel images on the
 * terminal, a window, or an animation recording) and sends frames to it. All state lives in one
 * DisplayState reached through D(). SelectDisplay settles the choice, and StartDisplay probes the
 * terminal or opens the window or recording. ShowScreen and HeldFrameDueMs compare the screen
 * memory with the copy last shown and hold frames to the frame interval, and StopDisplay ends the
 * display. TerminalKeyBytes strips the probe's late answers from the keyboard input.
 */
#include "flikka/platform/HostDisplay.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "display/Braille.h"
#include "display/HalfBlocks.h"
#include "display/KittyGraphics.h"
#include "display/SixelGraphics.h"
#include "display/TermProbe.h"
#include "display/TermSize.h"
#include "display/Terminal.h"
#include "display/Window.h"
#include "flikka/platform/AnimationDisplay.h"
#include "flikka/platform/KeyWords.h"
#include "flikka/platform/TermRender.h"
#include "pic/Phosphor.h"
#include "pic/PixelScale.h"

using pic::AdapterGeometry;
using pic::kMaxScreenMemory;
using pic::kUnlitColour;
using pic::LitColour;
using pic::Phosphor;
using pic::PixelBitmap;
using pic::PixelPlacement;
using pic::PlacePixels;
using pic::ScaleBitmap;
using pic::ScreenBitmap;

namespace platform {

using namespace display;

namespace {

// Two thirds of a 1440 x 1080 screen: 4:3 at a size most desktops hold.
constexpr int kStartWidth = 960;
constexpr int kStartHeight = 720;

// The device attributes end the wait, and every terminal that answers
// anything answers them. A local terminal takes from a few to a few
// hundred milliseconds (one was seen at 247), a link across the world more;
// a terminal that answers nothing costs this second once.
constexpr int kProbeTimeoutMs = 1000;
// After the probe, the start of an answer still waits this long for its
// end; afterwards its bytes are keys.
constexpr int kAnswerGraceMs = 300;
// About 60 frames a second.
constexpr long long kFrameIntervalUs = 16667;

// Everything the display keeps between calls; choice is what was asked, kind what is drawn, and
// kind drops to kNone when a terminal write fails.
struct DisplayState {
  DisplayChoice choice = DisplayChoice::kNone;
  DisplayKind kind = DisplayKind::kNone;
  Phosphor colour = Phosphor::kWhite;
  bool started = false;
  // Set once the terminal was asked and never cleared, so a process probes at most once.
  bool probed = false;
  AnswerFilter answers;
  // After this monotonic time a partial answer is no longer waited for (see TerminalKeyBytes).
  long long answers_expected_until_ms = 0;

  // What is on show, to tell whether a new frame is wanted.
  bool anything_shown = false;
  // Only the first g.memory_size bytes are compared and copied.
  std::uint8_t shown_memory[kMaxScreenMemory] = {};
  // Terminal geometry of the last frame; these stay 0 for the window.
  int shown_columns = 0, shown_rows = 0;
  int shown_pixel_width = 0, shown_pixel_height = 0;
  bool redraw = false;  // the window asks for one
  long long last_frame_us = 0;

  // Cell grids last drawn, diffed against the next frame; emptied to force a full redraw.
  CellGrid braille;
  BlockGrid blocks;
  // Persists between kitty frames; reset on start and after the terminal is given back.
  KittyState kitty;

  std::string title = "flikka";  // the window's
  PlatformSettings recording;    // the animation's file, format and colour
};

// Every function reaches the one state through here; the first call creates it.
DisplayState& D() {
  static DisplayState* state = new DisplayState;  // never destroyed: stops may run late
  return *state;
}

// True when DISPLAY or WAYLAND_DISPLAY is set and not empty.
bool DisplayServerNamed() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

// Used in the refusal message for the terminal choices; any choice not listed reads "terminal".
const char* ChoiceName(DisplayChoice choice) {
  switch (choice) {
    case DisplayChoice::kKitty:
      return "kitty";
    case DisplayChoice::kSixel:
      return "sixel";
    case DisplayChoice::kBraille:
      return "braille";
    case DisplayChoice::kBlocks:
      return "blocks";
    case DisplayChoice::kWindow:
      return "window";
    default:
      return "terminal";
  }
}

// The terminal's size in cells and in pixels.
void TerminalGeometry(int& columns, int& rows, int& pixel_width, int& pixel_height) {
  const TerminalArea area = MeasureTerminal(D().answers.answers);
  columns = area.columns;
  rows = area.rows;
  pixel_width = area.pixel_width;
  pixel_height = area.pixel_height;
}

// The best the terminal said it can show.
DisplayKind BestTerminalDisplay(const ProbeAnswers& a) {
  // Kitty wins over sixel and sixel over braille; half blocks are never picked this way.
  return a.kitty ? DisplayKind::kKitty : a.sixel ? DisplayKind::kSixel : DisplayKind::kBraille;
}

const char* KindName(DisplayKind kind) {
  switch (kind) {
    case DisplayKind::kKitty:
      return "kitty";
    case DisplayKind::kSixel:
      return "sixel";
    case DisplayKind::kBlocks:
      return "blocks";
    case DisplayKind::kWindow:
      return "window";
    case DisplayKind::kAnimation:
      return "animation";
    case DisplayKind::kNone:
      return "none";
    default:
      return "braille";
  }
}

// Converts between the two libraries' colour types field by field.
display::Rgb LitRgb(Phosphor phosphor) {
  const pic::Rgb lit = LitColour(phosphor);
  return {lit.r, lit.g, lit.b};
}

display::Rgb UnlitRgb() {
  return {kUnlitColour.r, kUnlitColour.g, kUnlitColour.b};
}

// The screen's pixels in the phosphor's colours.
Picture ScreenPicture(PixelBitmap pixels) {
  // Unlit pixels get the background colour, lit ones the chosen phosphor's.
  return MakeTwoColourPicture(pixels.width, pixels.height, std::move(pixels.pixels), UnlitRgb(),
                              LitRgb(D().colour));
}

// The palette's colours for the character displays, which more terminals
// understand than 24-bit colour.
std::string ColourCodes(bool foreground) {
  DisplayState& d = D();
  // 256-colour codes: 48;5 sets the background and 38;5 the foreground, each the palette entry
  // nearest the colour. The graphics displays want the background only, for the bars and the
  // clear.
  std::string codes = "\x1b[48;5;" + std::to_string(NearestPaletteIndex(UnlitRgb())) + "m";
  if (foreground) {
    codes += "\x1b[38;5;" + std::to_string(NearestPaletteIndex(LitRgb(d.colour))) + "m";
  }
  return codes;
}

// The frame for a terminal display; empty when nothing changed.
std::string TerminalFrame(const PixelBitmap& screen, bool resized, int columns, int rows,
                          int pixel_width, int pixel_height) {
  DisplayState& d = D();
  std::string out;
  switch (d.kind) {
    case DisplayKind::kBraille:
    case DisplayKind::kBlocks:
      // Colours are sent on the first frame and after a size change only.
      if (resized) out += ColourCodes(true);
      break;
    case DisplayKind::kKitty:
    case DisplayKind::kSixel:
      // The bars beside the picture are black too.
      if (resized) out += ColourCodes(false) + "\x1b[2J";
      break;
    default:
      return out;
  }
  // Pixels per cell, at least 1 so an unknown pixel size or zero cells still divide; 1280 pixels
  // over 160 columns gives 8.
  const int cell_width = std::max(1, pixel_width / std::max(columns, 1));
  const int cell_height = std::max(1, pixel_height / std::max(rows, 1));
  if (d.kind == DisplayKind::kKitty) {
    // Fitted to the pixels of whole cells; its pixel offset is turned into a cell position.
    const PixelPlacement p =
        PlacePixels(screen.width, screen.height, columns * cell_width, rows * cell_height);
    out += KittyFrame(d.kitty, ScreenPicture(ScaleBitmap(screen, p.width, p.height)),
                      CellAt(p.left, p.top, cell_width, cell_height));
  } else if (d.kind == DisplayKind::kSixel) {
    // A sixel image moves the cursor below it; touching the last line
    // would scroll the screen. Sixel images start at a cell's corner.
    const int usable_rows = std::max(rows - 1, 1);
    // With 24 rows the picture fits in 23.
    const PixelPlacement p =
        PlacePixels(screen.width, screen.height, columns * cell_width, usable_rows * cell_height);
    const CellPosition at = CellAt(p.left, p.top, cell_width, cell_height);
    out += SixelFrame(ScreenPicture(ScaleBitmap(screen, p.width, p.height)), at.column, at.row);
  } else if (d.kind == DisplayKind::kBlocks) {
    // Diffed against the last grid, which ShowScreen empties on a resize so the change output
    // clears and rewrites every lit cell.
    BlockGrid wanted = RenderBlocks(ScreenPicture(screen), columns, rows,
                                    FitCells(columns, rows, kHalfBlockCell, 4, 3));
    out += DrawBlockChanges(d.blocks, wanted);
    d.blocks = std::move(wanted);
  }
  return out;
}

// The screen scaled to the window as it is now, with black bars beside it.
void DrawScreenInWindow(const PixelBitmap& screen) {
  // Nothing is drawn when the window's size cannot be had.
  int width = 0, height = 0;
  if (!WindowSize(width, height)) return;
  // The size is read on each frame, so a resized window gets a picture fitted anew; the bars take
  // the unlit colour.
  const PixelPlacement at = PlacePixels(screen.width, screen.height, width, height);
  DrawWindow(ScreenPicture(ScaleBitmap(screen, at.width, at.height)), at.left, at.top, UnlitRgb());
}

}  // namespace

// Resolves kAuto to terminal, then window, then none, refusing nothing; an explicit choice is
// refused with a message when it cannot be served. The second switch maps the choice to the kind
// drawn.
bool SelectDisplay(const PlatformSettings& settings, std::string& message) {
  DisplayState& d = D();
  d.choice = settings.display;
  d.colour = settings.colour;
  std::string reason;
  switch (settings.display) {
    case DisplayChoice::kAuto:
      if (OpenTerminal()) {
        d.choice = DisplayChoice::kTerminal;
      } else if (DisplayServerNamed() && WindowDisplayBuilt() && ConnectWindowSystem(reason)) {
        d.choice = DisplayChoice::kWindow;
      } else {
        d.choice = DisplayChoice::kNone;
      }
      break;
    case DisplayChoice::kWindow:
      if (!ConnectWindowSystem(reason)) {
        // At most 160 characters of the reason are kept.
        message = "FLIKKA_DISPLAY: \"window\" asked for, but " + reason.substr(0, 160);
        return false;
      }
      break;
    case DisplayChoice::kAnimation:
      if (!CheckRecordingOutput(settings, message)) return false;
      d.recording = settings;
      break;
    case DisplayChoice::kNone:
      break;
    default:
      // The remaining choices all draw on the terminal and need it open.
      if (!OpenTerminal()) {
        message = std::string("FLIKKA_DISPLAY: \"") + ChoiceName(settings.display) +
                  "\" asked for, but there is no controlling terminal";
        return false;
      }
      break;
  }
  switch (d.choice) {
    case DisplayChoice::kKitty:
      d.kind = DisplayKind::kKitty;
      break;
    case DisplayChoice::kSixel:
      d.kind = DisplayKind::kSixel;
      break;
    case DisplayChoice::kBlocks:
      d.kind = DisplayKind::kBlocks;
      break;
    case DisplayChoice::kWindow:
      d.kind = DisplayKind::kWindow;
      break;
    case DisplayChoice::kAnimation:
      d.kind = DisplayKind::kAnimation;
      break;
    case DisplayChoice::kTerminal:  // until the terminal has answered
    case DisplayChoice::kBraille:
      d.kind = DisplayKind::kBraille;
      break;
    default:
      d.kind = DisplayKind::kNone;
      break;
  }
  return true;
}

// Braille, half blocks, kitty and sixel.
bool DisplayDrawsOnTerminal() {
  const DisplayKind kind = D().kind;
  return kind != DisplayKind::kNone && kind != DisplayKind::kWindow &&
         kind != DisplayKind::kAnimation;
}

bool DisplayIsWindow() {
  return D().kind == DisplayKind::kWindow;
}

// Resets the shown state so the first frame is drawn whole.
std::string StartDisplay() {
  DisplayState& d = D();
  std::string keys;
  d.started = true;
  d.anything_shown = false;
  d.braille = CellGrid{};
  d.blocks = BlockGrid{};
  d.kitty = KittyState{};
  if (d.kind == DisplayKind::kWindow) {
    SetWindowTitle(d.title);
    OpenWindow(kStartWidth, kStartHeight);
    return keys;
  }
  if (d.kind == DisplayKind::kAnimation) {
    StartRecording(d.recording);
    return keys;
  }
  // The kTerminal choice needs the answers to pick its kind; kitty and sixel want them too, and
  // TerminalGeometry measures with them.
  const bool wants_answers = d.choice == DisplayChoice::kTerminal ||
                             d.kind == DisplayKind::kKitty || d.kind == DisplayKind::kSixel;
  // Asked once per process, and only while a terminal session is active.
  if (wants_answers && !d.probed && TerminalSessionActive()) {
    d.probed = true;
    keys = ProbeTerminal(d.answers, kProbeTimeoutMs);
    // Answers that arrive within the grace after the probe are still filtered from the keys.
    d.answers_expected_until_ms = MonotonicMs() + kAnswerGraceMs;
    if (d.choice == DisplayChoice::kTerminal) d.kind = BestTerminalDisplay(d.answers.answers);
  }
  // Kitty images are deleted as the terminal is put back, by the extra output set here.
  if (d.kind == DisplayKind::kKitty) SetTerminalLeaveExtra(kKittyLeaveImages);
  return keys;
}

// A second call, or one before StartDisplay, does nothing and succeeds.
bool StopDisplay(std::string& message, std::string& notice) {
  DisplayState& d = D();
  notice.clear();
  if (!d.started) return true;
  d.started = false;
  // The terminal's images are deleted as the terminal is put back.
  if (d.kind == DisplayKind::kWindow) CloseWindow();
  if (d.kind == DisplayKind::kAnimation) return FinishRecording(message, notice);
  return true;
}

void NoteShowPass(long long now_us, unsigned repetitions, bool keys_may_come) {
  DisplayState& d = D();
  if (d.started && d.kind == DisplayKind::kAnimation) {
    RecordPassStart(now_us, repetitions, keys_may_come);
  }
}

bool DisplayHasEnough() {
  DisplayState& d = D();
  return d.started && d.kind == DisplayKind::kAnimation && RecordingComplete();
}

// "a.pic" on screen 2 gives "a.pic - screen 2 - flikka". The title is kept even before the window
// opens, and StartDisplay applies it.
void TitleDisplay(const std::string& file_name, unsigned screen_number) {
  DisplayState& d = D();
  std::string title = file_name;
  if (screen_number > 0) title += " - screen " + std::to_string(screen_number);
  title += " - flikka";
  if (title == d.title) return;
  d.title = title;
  if (d.started && d.kind == DisplayKind::kWindow) SetWindowTitle(d.title);
}

// -1 when no display is started, for none and for a recording, and when the memory matches the
// last frame and no redraw is asked.
int HeldFrameDueMs(const AdapterGeometry& g, const std::uint8_t* screen, long long now_us) {
  DisplayState& d = D();
  if (!d.started || d.kind == DisplayKind::kNone || d.kind == DisplayKind::kAnimation) return -1;
  if (d.anything_shown && !d.redraw && std::memcmp(d.shown_memory, screen, g.memory_size) == 0) {
    return -1;
  }
  // Rounded up to whole milliseconds: last frame at 100000 us, now 110000 us, 6667 us left gives
  // 7.
  const long long wait_us = d.last_frame_us + kFrameIntervalUs - now_us;
  return wait_us <= 0 ? 0 : static_cast<int>((wait_us + 999) / 1000);
}

// Draws only when the first frame, a size change, a memory change or a window redraw request calls
// for one, and unless waiting, not sooner than the frame interval after the last.
void ShowScreen(const AdapterGeometry& g, const std::uint8_t* screen, long long now_us,
                bool waiting) {
  DisplayState& d = D();
  if (!d.started || d.kind == DisplayKind::kNone) return;
  if (d.kind == DisplayKind::kAnimation) {
    // Every change is a frame: the recording has no frame rate to keep.
    RecordScreen(g, screen, now_us);
    return;
  }
  if (d.kind != DisplayKind::kWindow && TakeTerminalRedrawRequest()) {
    // Continued after a stop: the terminal was given back, its images
    // deleted; everything is drawn again.
    d.anything_shown = false;
    d.kitty = KittyState{};
  }
  int columns = 0, rows = 0, pixel_width = 0, pixel_height = 0;
  // The window's size is read as it draws; its geometry stays 0 here, so for it resized holds only
  // before the first frame.
  if (d.kind != DisplayKind::kWindow) {
    TerminalGeometry(columns, rows, pixel_width, pixel_height);
  }
  const bool resized = !d.anything_shown || columns != d.shown_columns || rows != d.shown_rows ||
                       pixel_width != d.shown_pixel_width || pixel_height != d.shown_pixel_height;
  const bool changed = std::memcmp(d.shown_memory, screen, g.memory_size) != 0;
  if (!resized && !changed && !d.redraw) return;
  // The first frame is never held; a held one is drawn by a later call once HeldFrameDueMs says it
  // is due.
  if (d.anything_shown && !waiting && now_us - d.last_frame_us < kFrameIntervalUs) return;
  d.last_frame_us = now_us;
  if (d.kind == DisplayKind::kBraille) {
    // The braille picture keeps its own cell grid, from the screen memory.
    std::string out = resized ? ColourCodes(true) : std::string();
    CellGrid wanted = RenderScreen(g, screen, columns, rows);
    // An empty grid as the one shown makes the whole picture be written after a resize.
    out += DrawBrailleChanges(resized ? CellGrid{} : d.braille, wanted);
    d.braille = std::move(wanted);
    if (!WriteTerminal(out)) d.kind = DisplayKind::kNone;  // the terminal is gone
  } else if (d.kind == DisplayKind::kWindow) {
    DrawScreenInWindow(ScreenBitmap(g, screen));
  } else {
    // Makes DrawCellChanges clear the terminal and write every lit cell.
    if (resized) d.blocks = BlockGrid{};
    const std::string out =
        TerminalFrame(ScreenBitmap(g, screen), resized, columns, rows, pixel_width, pixel_height);
    if (!WriteTerminal(out)) d.kind = DisplayKind::kNone;
  }
  std::memcpy(d.shown_memory, screen, g.memory_size);
  d.anything_shown = true;
  d.redraw = false;
  d.shown_columns = columns;
  d.shown_rows = rows;
  d.shown_pixel_width = pixel_width;
  d.shown_pixel_height = pixel_height;
}

std::string TerminalKeyBytes(std::string_view bytes, bool input_idle) {
  DisplayState& d = D();
  std::string keys;
  // Once the grace has passed, expecting ends, and what StopExpectingAnswers hands back goes ahead
  // of the new bytes.
  if (d.answers.expecting && MonotonicMs() >= d.answers_expected_until_ms) {
    keys = StopExpectingAnswers(d.answers);
  }
  return keys + FilterAnswers(d.answers, bytes, input_idle);
}

bool TerminalAnswerPending() {
  return !D().answers.pending.empty();
}

// close_requested is only ever set to true here.
void PollWindowKeys(std::vector<std::uint16_t>& words, bool& close_requested, int wait_ms) {
  DisplayState& d = D();
  if (d.kind != DisplayKind::kWindow || !d.started) return;
  InputEvents events;
  PollWindow(events, wait_ms);
  AppendKeyWords(events, words);
  for (const InputEvent& e : events) {
    if (e.kind == InputKind::kClose) close_requested = true;
    // A resize or redraw event only asks for a redraw; the next ShowScreen draws even with
    // unchanged memory.
    if (e.kind == InputKind::kResize || e.kind == InputKind::kRedraw) d.redraw = true;
  }
}

// Uses its own AnswerFilter and a read-only session, so the show's state is untouched; keys typed
// during the probe are dropped.
bool DescribeTerminal(std::string& report) {
  if (!OpenTerminal()) return false;
  AnswerFilter filter;
  BeginTerminalSession(TerminalUse::kReadOnly);
  ProbeTerminal(filter, kProbeTimeoutMs);
  EndTerminalSession();
  report = DescribeAnswers(filter.answers, kProbeTimeoutMs);
  int columns = 0, rows = 0, width = 0, height = 0;
  report += "Kernel's terminal size: ";
  // Reads, for example, "Kernel's terminal size: 80 x 24 cells, pixels not told".
  report += TerminalSize(columns, rows)
                ? std::to_string(columns) + " x " + std::to_string(rows) + " cells"
                : std::string("not told");
  report += TerminalPixelSize(width, height)
                ? ", " + std::to_string(width) + " x " + std::to_string(height) + " pixels\n"
                : ", pixels not told\n";
  report += "FLIKKA_DISPLAY=terminal draws with: ";
  report += KindName(BestTerminalDisplay(filter.answers));
  report += '\n';
  return true;
}

}  // namespace platform
