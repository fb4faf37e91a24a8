#pragma once

#include <cstdint>
#include <string>

namespace pic {

// The colour of lit pixels, after the monochrome monitors of the time:
// paper white, the green of P1 phosphor, amber. Unlit pixels are black
// wherever a picture is painted, whatever the background around it. One
// setting, FLIKKA_COLORS, picks it for the slide show's displays and for
// the pictures picmake takes out at the monitor's shape.

enum class Phosphor { kWhite, kGreen, kAmber };

struct Rgb {
  std::uint8_t r, g, b;
};

constexpr Rgb kUnlitColour{0, 0, 0};
constexpr const char* kColourSetting = "FLIKKA_COLORS";

Rgb LitColour(Phosphor phosphor);

// Reads the setting's value (white, green or amber, in any case); nullptr
// or an empty value leaves `colour` as it is. False, with a one-line
// message that names the setting, for any other value.
bool ReadColourSetting(const char* value, Phosphor& colour, std::string& message);

}  // namespace pic
