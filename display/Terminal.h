#pragma once

#include <string>
#include <string_view>

// The controlling terminal (/dev/tty): where pictures are drawn and keys
// and the mouse are read during a session. Whatever is changed here (raw
// input, alternate screen, hidden cursor, mouse reports) is undone when the
// session ends and on every way the process can end: the undo runs from the exit hook of the
// common stops, which also covers Ctrl-C, SIGTERM and SIGHUP, and from
// handlers for SIGQUIT, SIGABRT and the faults. A stop (SIGTSTP) gives the
// terminal back before the process stops; when it is continued (SIGCONT)
// the session is set up again and a redraw requested. A change of the
// terminal's size (SIGWINCH) is kept for the program to take.

namespace display {

// Opens the controlling terminal once; false when the process has none.
bool OpenTerminal();

enum class TerminalUse {
  kDrawAndRead,  // alternate screen, cursor hidden, keys read raw (Ctrl-C a key)
  kDrawOnly,     // alternate screen, echo off; Ctrl-C still raises SIGINT
  kReadOnly,     // keys read raw; nothing drawn
};

// Sets the terminal up for a session; a no-op when it is already. With
// `mouse`, the terminal reports presses, releases, drags and the wheel as
// SGR mouse reports among the keys (see TermInput.h).
void BeginTerminalSession(TerminalUse use, bool mouse = false);
// Puts back the terminal as it was found, throwing away keys not yet read.
void EndTerminalSession();
bool TerminalSessionActive();
// True once after the session was set up again on SIGCONT: the screen must
// be drawn anew, the terminal holds nothing of it.
bool TakeTerminalRedrawRequest();
// True once after the terminal changed its size.
bool TakeTerminalResize();

// The terminal's size in cells; false when it cannot be told.
bool TerminalSize(int& columns, int& rows);
// The terminal's size in pixels as the kernel keeps it; false when the
// terminal does not say.
bool TerminalPixelSize(int& width, int& height);
// A constant sequence written first whenever the terminal is put back, to
// take away what a display left on it (images the terminal stores apart
// from its text).
void SetTerminalLeaveExtra(const char* text);
// Writes all of `text`; on failure (the terminal went away) gives up quietly
// and returns false.
bool WriteTerminal(std::string_view text);
// Bytes typed so far, without waiting.
std::string ReadTerminalBytes();
// Waits up to `milliseconds` for typed bytes; true when some wait.
bool WaitForTerminalInput(int milliseconds);
// True once a wait found the terminal hung up (closed, its window gone):
// nothing more will come from it, and a wait no longer waits.
bool TerminalHungUp();

}  // namespace display
