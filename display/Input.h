#pragma once

#include <cstdint>
#include <vector>

// What a person does at a display, as the terminal and the window both
// report it: keys, the mouse, and the display itself changing.

namespace display {

enum class Key : std::uint8_t {
  kCharacter,  // `character`: a byte as typed (control characters too), or a code point
  kEscape,
  kEnter,
  kTab,
  kBackspace,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
  kFunction,  // `function`: 1 for F1, up to 12
  kBreak,     // Pause/Break
};

struct KeyEvent {
  Key key = Key::kCharacter;
  // kCharacter: below 80h the byte as typed, so Ctrl-C from a terminal is
  // 3; above it the Unicode code point (FFFDh for a malformed sequence).
  char32_t character = 0;
  int function = 0;
  bool shift = false, alt = false, ctrl = false;
};

enum class MouseAction : std::uint8_t {
  kPress,
  kRelease,
  kMove,  // with a button held (a drag) or, where reported, without
  kWheelUp,
  kWheelDown,
};

struct MouseEvent {
  MouseAction action = MouseAction::kPress;
  int button = 0;  // 0 left, 1 middle, 2 right; -1 none (a move without a button)
  // Where: a terminal's cell (column and row from 0), or a window's pixel.
  int x = 0;
  int y = 0;
  bool in_cells = true;
  bool shift = false, alt = false, ctrl = false;
};

enum class InputKind : std::uint8_t {
  kKey,
  kMouse,
  kResize,  // the display has another size: draw the next frame at it
  kRedraw,  // what was shown is gone (uncovered, continued after a stop)
  kClose,   // the window was asked to close
};

struct InputEvent {
  InputKind kind = InputKind::kKey;
  KeyEvent key;
  MouseEvent mouse;
};

using InputEvents = std::vector<InputEvent>;

inline InputEvent KeyInput(KeyEvent key) {
  InputEvent e;
  e.kind = InputKind::kKey;
  e.key = key;
  return e;
}

}  // namespace display
