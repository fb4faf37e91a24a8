#include "flikka/platform/TermKeys.h"

#include <optional>

#include "flikka/platform/KeyNames.h"

namespace platform {

namespace {

constexpr char kEsc = 0x1B;

// Ctrl-2 (NUL from the terminal) is an extended key on the PC: 0, then 3.
constexpr std::uint16_t kCtrl2Word = ExtendedKey(3);

// Non-ASCII characters have no code the program could tell apart in its
// code page; each still counts as one key press.
constexpr std::uint16_t kOtherCharacterWord = CharacterKey('?');

enum class Step { kDone, kNeedMore };

struct Cursor {
  std::string_view in;
  std::size_t pos = 0;
  bool idle = false;
  std::vector<std::uint16_t>* words = nullptr;
};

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

// ESC [ n ~ : the VT220 editing and function key numbers.
std::optional<std::uint16_t> TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return kHomeWord;
    case 2:
      return kInsWord;
    case 3:
      return kDelWord;
    case 4:
    case 8:
      return kEndWord;
    case 5:
      return kPgUpWord;
    case 6:
      return kPgDnWord;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return FunctionKey(n - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return FunctionKey(n - 11);
    default:
      return std::nullopt;
  }
}

// The final letters shared by ESC [ and ESC O forms.
std::optional<std::uint16_t> LetterKey(char final) {
  switch (final) {
    case 'A':
      return kUpWord;
    case 'B':
      return kDownWord;
    case 'C':
      return kRightWord;
    case 'D':
      return kLeftWord;
    case 'H':
      return kHomeWord;
    case 'F':
      return kEndWord;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return FunctionKey(final - 'P' + 1);
    default:
      return std::nullopt;
  }
}

int FirstParameter(std::string_view params) {
  int n = 0;
  for (char c : params) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
    if (n > 1000) break;
  }
  return n;
}

void Emit(Cursor& cur, std::optional<std::uint16_t> word) {
  if (word) cur.words->push_back(*word);
}

// ESC [ parameters intermediates final. Modifier parameters (ESC [1;5A) are
// ignored: the plain key is entered. The Linux console writes F1-F5 as
// ESC [ [ A to E.
Step DecodeCsi(Cursor& cur, std::size_t start) {
  std::size_t i = start + 2;
  if (i < cur.in.size() && cur.in[i] == '[') {
    if (i + 1 >= cur.in.size()) return Step::kNeedMore;
    const char f = cur.in[i + 1];
    if (f >= 'A' && f <= 'E') Emit(cur, FunctionKey(f - 'A' + 1));
    cur.pos = i + 2;
    return Step::kDone;
  }
  while (i < cur.in.size() && cur.in[i] >= 0x20 && cur.in[i] <= 0x3F) ++i;
  if (i >= cur.in.size()) return Step::kNeedMore;
  const char final = cur.in[i];
  const std::string_view params = cur.in.substr(start + 2, i - start - 2);
  if (final == '~') {
    Emit(cur, TildeKey(FirstParameter(params)));
  } else {
    Emit(cur, LetterKey(final));
  }
  cur.pos = i + 1;
  return Step::kDone;
}

Step DecodeEscape(Cursor& cur) {
  const std::size_t start = cur.pos;
  if (start + 1 >= cur.in.size()) {
    if (!cur.idle) return Step::kNeedMore;
    Emit(cur, kEscWord);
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
      Emit(cur, LetterKey(cur.in[start + 2]));
      cur.pos = start + 3;
    }
  } else {
    // ESC followed by an ordinary key: two key presses.
    Emit(cur, kEscWord);
    cur.pos = start + 1;
  }
  if (step == Step::kNeedMore && cur.idle) {
    // A sequence cut short by a pause was typed: ESC, then its characters.
    Emit(cur, kEscWord);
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
  const std::size_t length = Utf8Length(static_cast<unsigned char>(cur.in[cur.pos]));
  std::size_t i = cur.pos + 1;
  while (i < cur.in.size() && i < cur.pos + length &&
         (static_cast<unsigned char>(cur.in[i]) & 0xC0) == 0x80) {
    ++i;
  }
  if (i == cur.in.size() && i < cur.pos + length && !cur.idle) return Step::kNeedMore;
  Emit(cur, kOtherCharacterWord);
  cur.pos = i;
  return Step::kDone;
}

}  // namespace

void DecodeTermBytes(TermKeyDecoder& decoder, std::string_view bytes, bool input_idle,
                     std::vector<std::uint16_t>& words) {
  const std::string input = decoder.pending + std::string(bytes);
  Cursor cur{input, 0, input_idle, &words};
  decoder.pending.clear();
  while (cur.pos < input.size()) {
    const auto c = static_cast<unsigned char>(input[cur.pos]);
    Step step = Step::kDone;
    if (c == kEsc) {
      step = DecodeEscape(cur);
    } else if (c >= 0x80) {
      step = DecodeNonAscii(cur);
    } else {
      words.push_back(AsciiKeyWord(c));
      ++cur.pos;
    }
    if (step == Step::kNeedMore) {
      decoder.pending = input.substr(cur.pos);
      return;
    }
  }
}

}  // namespace platform
