/*
 * Looks up a key name in a fixed table of names and BIOS key words, ignoring case by comparing
 * upper-cased text.
 */
#include "flikka/platform/KeyNames.h"

#include "common/Strings.h"

using common::ToUpperText;

namespace platform {

namespace {

// One table entry: the upper-case name and the word it enters.
struct KeyName {
  const char* name;
  std::uint16_t word;
};

// clang-format off
const KeyName kKeyNames[] = {
    {"ESC", kEscWord},         {"ENTER", kEnterWord},   {"SPACE", kSpaceWord},
    {"TAB", kTabWord},         {"BACKSPACE", kBackspaceWord},
    {"CTRL-C", kCtrlCWord},    {"CTRL-BREAK", kCtrlBreakWord},
    {"F1", FunctionKey(1)},    {"F2", FunctionKey(2)},  {"F3", FunctionKey(3)},
    {"F4", FunctionKey(4)},    {"F5", FunctionKey(5)},  {"F6", FunctionKey(6)},
    {"F7", FunctionKey(7)},    {"F8", FunctionKey(8)},  {"F9", FunctionKey(9)},
    {"F10", FunctionKey(10)},
    {"UP", kUpWord},           {"DOWN", kDownWord},     {"LEFT", kLeftWord},
    {"RIGHT", kRightWord},     {"HOME", kHomeWord},     {"END", kEndWord},
    {"PGUP", kPgUpWord},       {"PGDN", kPgDnWord},     {"INS", kInsWord},
    {"DEL", kDelWord},
};
// clang-format on

}  // namespace

// A linear scan: "pgup" becomes "PGUP" and gives 0x4900, "F10" gives scan 3Bh + 9 = 44h, so
// 0x4400; CTRL-BREAK gives 0x0000 and unknown names nothing.
std::optional<std::uint16_t> NamedKey(std::string_view name) {
  const std::string upper = ToUpperText(name);
  for (const KeyName& key : kKeyNames) {
    if (upper == key.name) return key.word;
  }
  return std::nullopt;
}

}  // namespace platform
