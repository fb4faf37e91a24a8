#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "flikka/platform/BiosKeyboard.h"

// Scripted keys (FLIKKA_KEYS): "N:KEY,N:KEY,...". Each KEY enters the BIOS
// buffer just before the N-th keyboard test of the run (counted from 1), so a
// run with a virtual clock is repeatable to the key.

namespace platform {

struct ScriptedKey {
  std::uint64_t test;  // keyboard test number, from 1
  std::uint16_t word;
};

struct KeyScript {
  std::vector<ScriptedKey> keys;  // in test order; keys of one test as written
  std::size_t next = 0;           // first key not yet entered
};

// Parses the setting's value; an empty value scripts no key at all. On a
// malformed value returns false with a one-line message naming the item.
bool ParseKeyScript(std::string_view text, KeyScript& script, std::string& message);

// Enters the keys due at keyboard test `test` (and any skipped earlier ones)
// into the BIOS buffer; a full buffer drops them as the BIOS would.
void EnterScriptedKeys(KeyScript& script, std::uint64_t test, BiosKeyboard& keyboard);

}  // namespace platform
