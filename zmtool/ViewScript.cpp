/*
 * Turns a comma-separated replay script into ScriptStep values, each holding an optional wait and
 * the input events that one action stands for. ParseViewScript splits the text at commas, trims
 * each item, takes off an optional "milliseconds:" prefix and hands the rest to ParseAction.
 * ParseAction maps a single character or a named key to a key event, and passes WORD@numbers to
 * ParseMouse. Parsing stops at the first item it cannot read, and steps already pushed stay in the
 * vector.
 */
#include "zmtool/ViewScript.h"

#include <cctype>
#include <cstdlib>

#include "common/OptionNumbers.h"

using common::SplitOptionValue;

namespace {

using display::InputEvent;
using display::InputKind;
using display::Key;
using display::KeyEvent;
using display::MouseAction;

// Blanks are cut from both ends, so an item of only blanks comes back empty.
std::string Trim(std::string_view text) {
  std::size_t a = 0, b = text.size();
  while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
  return std::string(text.substr(a, b - a));
}

// At most nine digits keeps atoi within int range, so the limit check sees the true value; signs,
// blanks and empty text are refused.
bool Whole(const std::string& text, int limit, int& value) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  value = std::atoi(text.c_str());
  return value <= limit;
}

InputEvent Mouse(MouseAction action, int x, int y) {
  InputEvent e;
  e.kind = InputKind::kMouse;
  e.mouse.action = action;
  // Wheel events carry button -1 and every other action button 0, which OnMouse takes as the left
  // button when starting a drag.
  e.mouse.button = action == MouseAction::kWheelUp || action == MouseAction::kWheelDown ? -1 : 0;
  e.mouse.x = x;
  e.mouse.y = y;
  // Coordinates are frame pixels, not cells.
  e.mouse.in_cells = false;
  return e;
}

bool ParseMouse(const std::string& word, const std::string& where, display::InputEvents& out) {
  const std::vector<std::string> parts = SplitOptionValue(where, ';');
  int v[4] = {0, 0, 0, 0};
  // Numbers beyond the fourth are not checked, but the count checks below refuse such items
  // anyway.
  for (std::size_t i = 0; i < parts.size() && i < 4; ++i) {
    if (!Whole(parts[i], 65535, v[i])) return false;
  }
  if ((word == "WHEELUP" || word == "WHEELDOWN") && parts.size() == 2) {
    out.push_back(
        Mouse(word == "WHEELUP" ? MouseAction::kWheelUp : MouseAction::kWheelDown, v[0], v[1]));
    return true;
  }
  // "DRAG@10;20;30;40" gives a press at 10,20, a move to 30,40 and a release at 30,40.
  if (word == "DRAG" && parts.size() == 4) {
    out.push_back(Mouse(MouseAction::kPress, v[0], v[1]));
    out.push_back(Mouse(MouseAction::kMove, v[2], v[3]));
    out.push_back(Mouse(MouseAction::kRelease, v[2], v[3]));
    return true;
  }
  return false;
}

bool ParseAction(const std::string& action, display::InputEvents& out) {
  // Any one character is taken as that character; a comma can never reach here because it
  // separates items, hence the COMMA word.
  if (action.size() == 1) {
    KeyEvent k;
    k.character = static_cast<unsigned char>(action[0]);
    out.push_back(display::KeyInput(k));
    return true;
  }
  const std::size_t at = action.find('@');
  if (at != std::string::npos) return ParseMouse(action.substr(0, at), action.substr(at + 1), out);
  static const struct {
    const char* word;
    Key key;
    char32_t character;
  } kWords[] = {{"UP", Key::kUp, 0},
                {"DOWN", Key::kDown, 0},
                {"LEFT", Key::kLeft, 0},
                {"RIGHT", Key::kRight, 0},
                {"ESC", Key::kEscape, 0},
                {"ENTER", Key::kEnter, 0},
                {"SPACE", Key::kCharacter, ' '},
                {"COMMA", Key::kCharacter, ','}};
  for (const auto& w : kWords) {
    if (action != w.word) continue;
    KeyEvent k;
    k.key = w.key;
    k.character = w.character;
    out.push_back(display::KeyInput(k));
    return true;
  }
  return false;
}

}  // namespace

bool ParseViewScript(std::string_view text, std::vector<ScriptStep>& steps, std::string& message) {
  std::size_t start = 0;
  // Using <= lets the text after the last comma be read; when no comma is left, start becomes size
  // + 1 and the loop ends. Empty text yields no steps and success.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string item = Trim(text.substr(start, comma - start));
    start = comma + 1;
    if (item.empty()) continue;
    ScriptStep step;
    std::string action = item;
    const std::size_t colon = item.find(':');
    // A colon first or last is not a wait, so ":" alone is the colon key and "5:" fails as an
    // action.
    if (colon != std::string::npos && colon > 0 && colon + 1 < item.size()) {
      if (!Whole(item.substr(0, colon), 3600000, step.wait_ms)) {
        message = "item '" + item + "': the wait before ':' is not milliseconds";
        return false;
      }
      action = item.substr(colon + 1);
    }
    if (!ParseAction(action, step.events)) {
      message = "item '" + item + "' is not a key or mouse action";
      return false;
    }
    steps.push_back(std::move(step));
  }
  return true;
}
