#pragma once

#include <optional>
#include <string>

#include "display/Input.h"
#include "display/Picture.h"

// A window of its own on the desktop (X11 or Wayland), drawn with SDL2:
// resizable, F11 or Alt+Enter for full screen. Its keys, typed text and
// mouse come as input events, mouse positions in the window's pixels;
// closing it is a request (kClose), not an end.

namespace display {

// False when this build has no window display.
bool WindowDisplayBuilt();

// Connects to the display server; false with the reason when there is
// none to be had.
bool ConnectWindowSystem(std::string& reason);

// Opens the window at `width` x `height` pixels (a no-op when it is open).
void OpenWindow(int width, int height);
void CloseWindow();
// `handler` runs when the connection to the display server breaks (X11);
// the window is dead by then. It must end the process; if it returns, the
// process ends with exit 1.
void SetWindowLostHandler(void (*handler)());

// The window's title (UTF-8), also before it opens: it is the one it
// opens with.
void SetWindowTitle(const std::string& title);

// The size of the window's drawing area in pixels; false when no window is
// open.
bool WindowSize(int& width, int& height);

// Draws `picture` with its top-left corner at (`left`, `top`) of the
// window as it is now, the rest of the window in `background`.
void DrawWindow(const Picture& picture, int left, int top, Rgb background = kBlack);

// Adds what happened to the window since the last call, waiting up to
// `wait_ms` for the first event.
void PollWindow(InputEvents& events, int wait_ms);

// The key event for a key pressed in the window: SDL key code and whether a
// Ctrl or Alt key was held. Printable characters come as text instead
// (WindowTextInput), except with Ctrl held, when the window gives no text:
// Ctrl with a letter is that letter with `ctrl` set. Nothing for keys
// without an event of their own (shift keys, say).
std::optional<KeyEvent> WindowKey(int keycode, bool ctrl, bool alt);
// The character events for text typed in the window (UTF-8); a malformed
// sequence is one FFFDh.
void WindowTextInput(const char* text, InputEvents& events);

}  // namespace display
