#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Turns the bytes a terminal sends for keys into the key words a PC keyboard
// would have entered: printable characters, control characters, and the
// escape sequences of cursor, editing and function keys (xterm, VT220 and
// Linux console forms). A lone ESC is the ESC key; a sequence the PC had no
// key for is dropped whole, so none of its bytes turn into stray keys.

namespace platform {

struct TermKeyDecoder {
  std::string pending;  // the start of a sequence still being received
};

// Decodes `bytes` after whatever was pending. The start of an escape or UTF-8
// sequence at the end stays pending for the next call, unless
// `input_idle` says no more bytes came: then ESC is the ESC key.
void DecodeTermBytes(TermKeyDecoder& decoder, std::string_view bytes, bool input_idle,
                     std::vector<std::uint16_t>& words);

}  // namespace platform
