#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Key words as the BIOS enters them: scan code in the high byte, character
// code in the low byte. Function, cursor and editing keys have character
// code 0; the console then hands out 0 and the scan code as two key codes.

namespace platform {

constexpr std::uint16_t ExtendedKey(std::uint8_t scan) {
  return static_cast<std::uint16_t>(scan << 8);
}

constexpr std::uint16_t kEscWord = 0x011B;
constexpr std::uint16_t kEnterWord = 0x1C0D;
constexpr std::uint16_t kCtrlEnterWord = 0x1C0A;
constexpr std::uint16_t kSpaceWord = 0x3920;
constexpr std::uint16_t kTabWord = 0x0F09;
constexpr std::uint16_t kBackspaceWord = 0x0E08;
constexpr std::uint16_t kCtrlCWord = 0x2E03;
constexpr std::uint16_t kCtrlBreakWord = 0x0000;
constexpr std::uint8_t kF1Scan = 0x3B;  // F1 to F10 are 3Bh to 44h
constexpr std::uint16_t kUpWord = ExtendedKey(0x48);
constexpr std::uint16_t kDownWord = ExtendedKey(0x50);
constexpr std::uint16_t kLeftWord = ExtendedKey(0x4B);
constexpr std::uint16_t kRightWord = ExtendedKey(0x4D);
constexpr std::uint16_t kHomeWord = ExtendedKey(0x47);
constexpr std::uint16_t kEndWord = ExtendedKey(0x4F);
constexpr std::uint16_t kPgUpWord = ExtendedKey(0x49);
constexpr std::uint16_t kPgDnWord = ExtendedKey(0x51);
constexpr std::uint16_t kInsWord = ExtendedKey(0x52);
constexpr std::uint16_t kDelWord = ExtendedKey(0x53);

constexpr std::uint16_t FunctionKey(int n) {  // n from 1 to 10
  return ExtendedKey(static_cast<std::uint8_t>(kF1Scan + n - 1));
}

// The word of a plain character key. The scan code is left 0: nothing
// flikka does looks at the scan code of a key that has a character code.
constexpr std::uint16_t CharacterKey(char c) {
  return static_cast<std::uint8_t>(c);
}

// The word for a key name as FLIKKA_KEYS writes it (ESC, ENTER, F1, PGUP,
// CTRL-C, ...), upper or lower case; nothing for an unknown name.
std::optional<std::uint16_t> NamedKey(std::string_view name);

}  // namespace platform
