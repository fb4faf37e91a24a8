#pragma once

#include <cstdint>

// The colour of lit pixels, after the monochrome monitors of the time:
// paper white, the green of P1 phosphor, amber. Unlit pixels are black on
// every display that paints them, whatever the terminal's own background.

namespace platform {

enum class Phosphor { kWhite, kGreen, kAmber };

struct Rgb {
  std::uint8_t r, g, b;
};

constexpr Rgb kUnlitColour{0, 0, 0};

Rgb LitColour(Phosphor phosphor);
// The nearest entries of the 256-colour palette of character terminals,
// which more of them understand than 24-bit colour.
int LitPaletteIndex(Phosphor phosphor);
constexpr int kUnlitPaletteIndex = 16;

}  // namespace platform
