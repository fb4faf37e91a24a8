#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "display/Input.h"

// A session of zmtool view written down, to be replayed: items separated
// by commas, each an action with an optional wait before it in
// milliseconds ("500:+"). An action is a key (one character, or UP, DOWN,
// LEFT, RIGHT, ESC, ENTER, SPACE, COMMA) or the mouse at frame pixels:
// WHEELUP@X;Y, WHEELDOWN@X;Y, DRAG@X1;Y1;X2;Y2 (the left button pressed at
// the first point, moved to the second and released). Blanks and line
// ends between items are ignored, so a file may hold one item a line.

struct ScriptStep {
  int wait_ms = 0;
  display::InputEvents events;
};

// False with a one-line message naming the item that is not understood.
bool ParseViewScript(std::string_view text, std::vector<ScriptStep>& steps, std::string& message);
