#pragma once

#include <string>

#include "display/CellPicture.h"
#include "display/Input.h"
#include "display/KittyGraphics.h"
#include "display/Picture.h"
#include "display/TermInput.h"
#include "display/TermProbe.h"

// Where zmtool view draws: a terminal (kitty or sixel images, braille or
// half-block cells, the best the terminal offers when not told), a window,
// or nowhere (frames only written, for scripted sessions). A terminal
// keeps its last line for the status text; frames go out only when they
// differ from what is shown.

enum class ViewDisplayChoice {
  kAuto,
  kTerminal,
  kKitty,
  kSixel,
  kBraille,
  kBlocks,
  kWindow,
  kNone
};
enum class ViewDisplayKind { kNone, kKitty, kSixel, kBraille, kBlocks, kWindow };

// The names --display takes; false for another.
bool ParseViewDisplay(const std::string& name, ViewDisplayChoice& choice);

struct ViewDisplay {
  ViewDisplayChoice choice = ViewDisplayChoice::kAuto;
  ViewDisplayKind kind = ViewDisplayKind::kNone;
  bool started = false;
  int none_width = 800, none_height = 480;       // the frame without a display
  int window_width = 1024, window_height = 640;  // the window as it opens
  // The terminal.
  display::AnswerFilter answers;
  long long answers_expected_until_ms = 0;
  display::TermInputDecoder decoder;
  int columns = 80, rows = 24, pixel_width = 640, pixel_height = 384;
  display::CellGrid cells;  // braille or blocks on show
  display::KittyState kitty;
  std::string status_shown;
  bool resized = true;  // everything must be drawn again
  display::Picture shown;
  // Why the display went away (the terminal closed): the session ends.
  std::string lost;
};

// Settles the display before anything is read from the files: a display
// that cannot be had is refused with a message.
bool SelectViewDisplay(ViewDisplay& d, ViewDisplayChoice choice, std::string& message);
// Takes the terminal or opens the window.
void StartViewDisplay(ViewDisplay& d);
// Gives the terminal back (its images deleted), closes the window.
void StopViewDisplay(ViewDisplay& d);

// The size of the frame to draw now, in pixels.
void ViewFrameSize(ViewDisplay& d, int& width, int& height);
// Cells (terminal) or pixels (window) to frame pixels.
void ViewEventPixel(const ViewDisplay& d, const display::MouseEvent& m, int width, int height,
                    double& x, double& y);

// Sends `frame` if it differs from what is shown, and `status` (and the
// help lines over the picture, when given) on a terminal, else in the
// window's title. True when a frame was sent.
bool ShowViewFrame(ViewDisplay& d, const display::Picture& frame, const std::string& status,
                   const std::string& help);

// What happened at the display, waiting up to `wait_ms`.
void PollViewDisplay(ViewDisplay& d, display::InputEvents& events, int wait_ms);
