#pragma once

#include "pic/Phosphor.h"

// The phosphor colours (pic/Phosphor.h) as the terminal displays paint them.

namespace platform {

using ::kUnlitColour;
using ::LitColour;
using ::Phosphor;
using ::Rgb;

// The nearest entries of the 256-colour palette of character terminals,
// which more of them understand than 24-bit colour.
int LitPaletteIndex(Phosphor phosphor);
constexpr int kUnlitPaletteIndex = 16;

}  // namespace platform
