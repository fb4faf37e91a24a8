#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "display/Input.h"

// The keys of the terminal and the window as the PC keyboard would have
// entered them into the BIOS buffer: characters with their codes, control
// characters as the keys that give them, cursor, editing and function keys
// as extended keys. Keys the PC had not, and the mouse, enter nothing.

namespace platform {

std::optional<std::uint16_t> KeyWord(const display::KeyEvent& key);

// The words of the key events among `events`, in order.
void AppendKeyWords(const display::InputEvents& events, std::vector<std::uint16_t>& words);

}  // namespace platform
