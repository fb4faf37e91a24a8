#pragma once

#include <string>
#include <string_view>

#include "display/Input.h"

// Turns the bytes a terminal sends into key and mouse events: characters,
// control characters, the escape sequences of cursor, editing and function
// keys (xterm, VT220 and Linux console forms) and SGR mouse reports
// (ESC [ < button ; column ; row M or m). A lone ESC is the ESC key; a
// sequence that means no key is dropped whole, so none of its bytes turn
// into stray keys.

namespace display {

struct TermInputDecoder {
  std::string pending;  // the start of a sequence still being received
};

// Decodes `bytes` after whatever was pending. The start of an escape or UTF-8
// sequence at the end stays pending for the next call, unless
// `input_idle` says no more bytes came: then ESC is the ESC key.
void DecodeTermInput(TermInputDecoder& decoder, std::string_view bytes, bool input_idle,
                     InputEvents& events);

}  // namespace display
