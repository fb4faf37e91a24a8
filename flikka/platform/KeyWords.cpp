#include "flikka/platform/KeyWords.h"

#include "flikka/platform/KeyNames.h"

namespace platform {

namespace {

using display::Key;

// Ctrl-2 (NUL from the terminal) is an extended key on the PC: 0, then 3.
constexpr std::uint16_t kCtrl2Word = ExtendedKey(3);

// Non-ASCII characters have no code the program could tell apart in its
// code page; each still counts as one key press.
constexpr std::uint16_t kOtherCharacterWord = CharacterKey('?');

std::uint16_t AsciiKeyWord(unsigned char c) {
  switch (c) {
    case 0x00:
      return kCtrl2Word;
    case 0x03:
      return kCtrlCWord;
    case 0x08:
      return kBackspaceWord;
    case 0x09:
      return kTabWord;
    case 0x0A:
      return kCtrlEnterWord;
    case 0x0D:
      return kEnterWord;
    case 0x20:
      return kSpaceWord;
    case 0x7F:
      return kBackspaceWord;
    default:
      return CharacterKey(static_cast<char>(c));
  }
}

// A character: as typed on a terminal, or, from the window, a letter with
// Ctrl held, which is the control character (the window gives no text
// for it).
std::optional<std::uint16_t> CharacterWord(const display::KeyEvent& key) {
  if (key.ctrl) {
    if (key.alt || key.character < 'a' || key.character > 'z') return std::nullopt;
    if (key.character == 'c') return kCtrlCWord;
    return CharacterKey(static_cast<char>(key.character - 'a' + 1));
  }
  if (key.character >= 0x80) return kOtherCharacterWord;
  return AsciiKeyWord(static_cast<unsigned char>(key.character));
}

}  // namespace

std::optional<std::uint16_t> KeyWord(const display::KeyEvent& key) {
  switch (key.key) {
    case Key::kCharacter:
      return CharacterWord(key);
    case Key::kEscape:
      return kEscWord;
    case Key::kEnter:
      return key.ctrl ? kCtrlEnterWord : kEnterWord;
    case Key::kTab:
      return kTabWord;
    case Key::kBackspace:
      return kBackspaceWord;
    case Key::kUp:
      return kUpWord;
    case Key::kDown:
      return kDownWord;
    case Key::kLeft:
      return kLeftWord;
    case Key::kRight:
      return kRightWord;
    case Key::kHome:
      return kHomeWord;
    case Key::kEnd:
      return kEndWord;
    case Key::kPageUp:
      return kPgUpWord;
    case Key::kPageDown:
      return kPgDnWord;
    case Key::kInsert:
      return kInsWord;
    case Key::kDelete:
      return kDelWord;
    case Key::kFunction:
      // The PC keyboard's function keys were F1 to F10.
      if (key.function >= 1 && key.function <= 10) return FunctionKey(key.function);
      return std::nullopt;
    case Key::kBreak:
      if (key.ctrl) return kCtrlBreakWord;
      return std::nullopt;
  }
  return std::nullopt;
}

void AppendKeyWords(const display::InputEvents& events, std::vector<std::uint16_t>& words) {
  for (const display::InputEvent& e : events) {
    if (e.kind != display::InputKind::kKey) continue;
    if (const auto word = KeyWord(e.key)) words.push_back(*word);
  }
}

}  // namespace platform
