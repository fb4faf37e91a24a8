#include "display/TermInput.h"

#include <optional>
#include <vector>

namespace display {

namespace {

constexpr char kEsc = 0x1B;
constexpr char32_t kReplacement = 0xFFFD;

enum class Step { kDone, kNeedMore };

struct Cursor {
  std::string_view in;
  std::size_t pos = 0;
  bool idle = false;
  InputEvents* events = nullptr;
};

KeyEvent Named(Key key) {
  KeyEvent k;
  k.key = key;
  return k;
}

KeyEvent Function(int n) {
  KeyEvent k;
  k.key = Key::kFunction;
  k.function = n;
  return k;
}

KeyEvent Character(char32_t c) {
  KeyEvent k;
  k.character = c;
  return k;
}

// ESC [ n ~ : the VT220 editing and function key numbers.
std::optional<KeyEvent> TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return Named(Key::kHome);
    case 2:
      return Named(Key::kInsert);
    case 3:
      return Named(Key::kDelete);
    case 4:
    case 8:
      return Named(Key::kEnd);
    case 5:
      return Named(Key::kPageUp);
    case 6:
      return Named(Key::kPageDown);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return Function(n - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return Function(n - 11);
    case 23:
    case 24:
      return Function(n - 12);
    default:
      return std::nullopt;
  }
}

// The final letters shared by ESC [ and ESC O forms.
std::optional<KeyEvent> LetterKey(char final) {
  switch (final) {
    case 'A':
      return Named(Key::kUp);
    case 'B':
      return Named(Key::kDown);
    case 'C':
      return Named(Key::kRight);
    case 'D':
      return Named(Key::kLeft);
    case 'H':
      return Named(Key::kHome);
    case 'F':
      return Named(Key::kEnd);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return Function(final - 'P' + 1);
    default:
      return std::nullopt;
  }
}

// The numbers of a parameter string ("1;5", "<0;12;7"): anything but digits
// separates them; each is capped, so a long run of digits cannot overflow.
std::vector<int> Parameters(std::string_view params) {
  std::vector<int> values;
  bool in_number = false;
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      if (!in_number) values.push_back(0);
      in_number = true;
      if (values.back() < 100000) values.back() = values.back() * 10 + (c - '0');
    } else {
      in_number = false;
    }
  }
  return values;
}

// xterm's modifier parameter: 1 + shift 1, alt 2, ctrl 4.
void ApplyModifiers(KeyEvent& key, const std::vector<int>& values) {
  if (values.size() < 2 || values[1] < 2) return;
  const int bits = values[1] - 1;
  key.shift = (bits & 1) != 0;
  key.alt = (bits & 2) != 0;
  key.ctrl = (bits & 4) != 0;
}

void EmitKey(Cursor& cur, std::optional<KeyEvent> key) {
  if (key) cur.events->push_back(KeyInput(*key));
}

// ESC [ < b ; x ; y M (press or move) or m (release). The button number
// carries shift 4, alt 8, ctrl 16, motion 32 and wheel 64; columns and rows
// count from 1.
void EmitMouse(Cursor& cur, std::string_view params, char final) {
  const std::vector<int> v = Parameters(params);
  if (v.size() != 3 || v[1] < 1 || v[2] < 1) return;
  MouseEvent m;
  const int b = v[0];
  m.x = v[1] - 1;
  m.y = v[2] - 1;
  m.shift = (b & 4) != 0;
  m.alt = (b & 8) != 0;
  m.ctrl = (b & 16) != 0;
  const int low = b & 3;
  if ((b & 64) != 0) {
    if (low > 1) return;  // sideways wheel
    m.action = low == 0 ? MouseAction::kWheelUp : MouseAction::kWheelDown;
    m.button = -1;
  } else if ((b & 32) != 0) {
    m.action = MouseAction::kMove;
    m.button = low == 3 ? -1 : low;
  } else {
    m.action = final == 'm' ? MouseAction::kRelease : MouseAction::kPress;
    m.button = low == 3 ? -1 : low;
  }
  InputEvent e;
  e.kind = InputKind::kMouse;
  e.mouse = m;
  cur.events->push_back(e);
}

// ESC [ parameters intermediates final. The Linux console writes F1-F5 as
// ESC [ [ A to E.
Step DecodeCsi(Cursor& cur, std::size_t start) {
  std::size_t i = start + 2;
  if (i < cur.in.size() && cur.in[i] == '[') {
    if (i + 1 >= cur.in.size()) return Step::kNeedMore;
    const char f = cur.in[i + 1];
    if (f >= 'A' && f <= 'E') EmitKey(cur, Function(f - 'A' + 1));
    cur.pos = i + 2;
    return Step::kDone;
  }
  while (i < cur.in.size() && cur.in[i] >= 0x20 && cur.in[i] <= 0x3F) ++i;
  if (i >= cur.in.size()) return Step::kNeedMore;
  const char final = cur.in[i];
  const std::string_view params = cur.in.substr(start + 2, i - start - 2);
  cur.pos = i + 1;
  if (!params.empty() && params[0] == '<') {
    if (final == 'M' || final == 'm') EmitMouse(cur, params.substr(1), final);
    return Step::kDone;
  }
  const std::vector<int> values = Parameters(params);
  // The key number is the first parameter, and missing when the string
  // does not begin with a digit.
  const bool numbered = !params.empty() && params[0] >= '0' && params[0] <= '9';
  std::optional<KeyEvent> key =
      final == '~' ? TildeKey(numbered ? values[0] : 0) : LetterKey(final);
  if (key) ApplyModifiers(*key, values);
  EmitKey(cur, key);
  return Step::kDone;
}

Step DecodeEscape(Cursor& cur) {
  const std::size_t start = cur.pos;
  if (start + 1 >= cur.in.size()) {
    if (!cur.idle) return Step::kNeedMore;
    EmitKey(cur, Named(Key::kEscape));
    cur.pos = start + 1;
    return Step::kDone;
  }
  const char next = cur.in[start + 1];
  Step step = Step::kDone;
  if (next == '[') {
    step = DecodeCsi(cur, start);
  } else if (next == 'O') {
    if (start + 2 >= cur.in.size()) {
      step = Step::kNeedMore;
    } else {
      EmitKey(cur, LetterKey(cur.in[start + 2]));
      cur.pos = start + 3;
    }
  } else {
    // ESC followed by an ordinary key: two key presses.
    EmitKey(cur, Named(Key::kEscape));
    cur.pos = start + 1;
  }
  if (step == Step::kNeedMore && cur.idle) {
    // A sequence cut short by a pause was typed: ESC, then its characters.
    EmitKey(cur, Named(Key::kEscape));
    cur.pos = start + 1;
    return Step::kDone;
  }
  return step;
}

std::size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;  // a stray continuation or invalid byte
}

Step DecodeNonAscii(Cursor& cur) {
  const auto lead = static_cast<unsigned char>(cur.in[cur.pos]);
  const std::size_t length = Utf8Length(lead);
  std::size_t i = cur.pos + 1;
  char32_t code = length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
  while (i < cur.in.size() && i < cur.pos + length &&
         (static_cast<unsigned char>(cur.in[i]) & 0xC0) == 0x80) {
    code = code << 6 | (static_cast<unsigned char>(cur.in[i]) & 0x3F);
    ++i;
  }
  if (i == cur.in.size() && i < cur.pos + length && !cur.idle) return Step::kNeedMore;
  const bool whole = length > 1 && i == cur.pos + length;
  EmitKey(cur, Character(whole ? code : kReplacement));
  cur.pos = i;
  return Step::kDone;
}

}  // namespace

void DecodeTermInput(TermInputDecoder& decoder, std::string_view bytes, bool input_idle,
                     InputEvents& events) {
  const std::string input = decoder.pending + std::string(bytes);
  Cursor cur{input, 0, input_idle, &events};
  decoder.pending.clear();
  while (cur.pos < input.size()) {
    const auto c = static_cast<unsigned char>(input[cur.pos]);
    Step step = Step::kDone;
    if (c == kEsc) {
      step = DecodeEscape(cur);
    } else if (c >= 0x80) {
      step = DecodeNonAscii(cur);
    } else {
      EmitKey(cur, Character(c));
      ++cur.pos;
    }
    if (step == Step::kNeedMore) {
      decoder.pending = input.substr(cur.pos);
      return;
    }
  }
}

}  // namespace display
