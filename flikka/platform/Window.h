#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "flikka/platform/Phosphor.h"
#include "flikka/platform/PixelScale.h"

// A window of its own on the desktop (X11 or Wayland), drawn with SDL2:
// resizable, the picture scaled to 4:3 with black bars beside it, F11 or
// Alt+Enter for full screen. Its keys become the key words a PC keyboard
// would have entered; closing it is a request to end, like Ctrl-C.

namespace platform {

// False when this build has no window display.
bool WindowDisplayBuilt();

// Connects to the display server; false with the reason when there is
// none to be had.
bool ConnectWindowSystem(std::string& reason);

// Opens the window (a no-op when it is open).
void OpenWindow();
void CloseWindow();
// `handler` runs when the connection to the display server breaks (X11);
// the window is dead by then. It must end the process; if it returns, the
// process ends with exit 1.
void SetWindowLostHandler(void (*handler)());

// The window's title (UTF-8), also before it opens: it is the one it
// opens with.
void SetWindowTitle(const std::string& title);

// Draws `screen` scaled into the window as it is now.
void DrawWindow(const Bitmap& screen, Rgb lit);

struct WindowEvents {
  std::vector<std::uint16_t> keys;
  bool close_requested = false;
  bool redraw_needed = false;  // resized, uncovered, full screen toggled
};

// Handles what happened to the window since the last call, waiting up to
// `wait_ms` for the first event.
void PollWindow(WindowEvents& events, int wait_ms);

// The key word for a key pressed in the window: SDL key code and whether a
// Ctrl or Alt key was held. Printable characters come as text instead
// (WindowTextKey); nothing for keys the PC had not or that only move text.
std::optional<std::uint16_t> WindowKeyWord(int keycode, bool ctrl, bool alt);
// The key words for text typed in the window (UTF-8).
void WindowTextKeys(const char* text, std::vector<std::uint16_t>& words);

}  // namespace platform
