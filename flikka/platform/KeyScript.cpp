/*
 * Reads FLIKKA_KEYS, a comma-separated list of N:KEY items, into keys ordered by keyboard test
 * number, and later hands them to the BIOS keyboard. ParseKeyScript builds the list once;
 * EnterScriptedKeys is called with the current test number and advances script.next, so each key
 * is entered once.
 */
#include "flikka/platform/KeyScript.h"

#include <algorithm>
#include <optional>

#include "flikka/platform/KeyNames.h"

namespace platform {

namespace {

// Larger test numbers could never be reached in a run anyway.
constexpr std::uint64_t kMaxTestNumber = 999999999999;

std::string Quoted(std::string_view item) {
  constexpr std::size_t kShown = 40;
  std::string text(1, '"');
  text.append(item.substr(0, kShown));
  if (item.size() > kShown) text.append("...");
  text.push_back('"');
  return text;
}

// One to twelve decimal digits, not zero; leading zeros count, so "007" is 7. Twelve digits cannot
// overflow 64 bits.
std::optional<std::uint64_t> ReadTestNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 12) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (n == 0 || n > kMaxTestNumber) return std::nullopt;
  return n;
}

// A single character stands for itself, so "1:," and "2::" are the comma
// and colon keys; anything longer is a key name.
std::optional<std::uint16_t> ReadKey(std::string_view key) {
  if (key.size() == 1) {
    const char c = key[0];
    // Only printable ASCII stands for itself.
    if (c < 0x20 || c > 0x7E) return std::nullopt;
    return CharacterKey(c);
  }
  return NamedKey(key);
}

// The item that starts at `pos`: up to the next comma, except that the comma
// right behind "N:" is the key itself.
std::size_t ItemEnd(std::string_view text, std::size_t pos) {
  // In "1:,,2:a" from 0 the colon (1) comes before the comma (2), so the search starts at 3 and
  // the item is "1:,".
  const std::size_t comma = text.find(',', pos);
  const std::size_t colon = text.find(':', pos);
  if (colon == std::string_view::npos || comma < colon) return comma;
  return text.find(',', colon + 2);
}

}  // namespace

bool ParseKeyScript(std::string_view text, KeyScript& script, std::string& message) {
  script = KeyScript{};
  if (text.empty()) return true;
  for (std::size_t pos = 0;;) {
    std::size_t end = ItemEnd(text, pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view item = text.substr(pos, end - pos);
    const std::size_t colon = item.find(':');
    const auto test =
        colon == std::string_view::npos ? std::nullopt : ReadTestNumber(item.substr(0, colon));
    if (!test) {
      message = "FLIKKA_KEYS: item " + Quoted(item) +
                " is not N:KEY (N a keyboard test number from 1, KEY a character or key name)";
      return false;
    }
    const auto word = ReadKey(item.substr(colon + 1));
    if (!word) {
      message = "FLIKKA_KEYS: unknown key in item " + Quoted(item) +
                " (one character, or ESC, ENTER, SPACE, TAB, BACKSPACE, CTRL-C, CTRL-BREAK, "
                "F1-F10, UP, DOWN, LEFT, RIGHT, HOME, END, PGUP, PGDN, INS, DEL)";
      return false;
    }
    script.keys.push_back({*test, *word});
    if (end == text.size()) break;
    // A trailing comma leaves an empty item after it, which has no colon and is refused.
    pos = end + 1;
  }
  // Stable, so keys with one test number keep their written order: "2:a,1:b,2:c" gives b, a, c.
  std::stable_sort(script.keys.begin(), script.keys.end(),
                   [](const ScriptedKey& a, const ScriptedKey& b) { return a.test < b.test; });
  return true;
}

void EnterScriptedKeys(KeyScript& script, std::uint64_t test, BiosKeyboard& keyboard) {
  // Keys for tests already passed come out at the first call with a later number.
  while (script.next < script.keys.size() && script.keys[script.next].test <= test) {
    EnterKey(keyboard, script.keys[script.next].word);
    ++script.next;
  }
}

}  // namespace platform
