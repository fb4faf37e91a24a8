#pragma once

#include "display/TermProbe.h"

// How large the terminal is, in cells and in pixels: what a program sizes
// its pictures by. The pixels come from the size the kernel keeps for the
// terminal, else from the probe's answers (cell size, else text area), else
// from cells guessed at 8 x 16. A broken or hostile answer is bounded (at
// most 2048 x 1024 cells of 256 x 256 pixels, 65535 pixels a side), so it
// can neither overflow the arithmetic nor size a picture beyond reason.

namespace display {

struct TerminalArea {
  int columns = 80;
  int rows = 24;
  int pixel_width = 640;
  int pixel_height = 384;
};

// Measured now; a program asks again after TakeTerminalResize.
TerminalArea MeasureTerminal(const ProbeAnswers& answers);

}  // namespace display
