/*
 * Turns sRGB-encoded samples into linear light from 0 to kFullLight; 8-bit samples are looked up
 * in a 256-entry table built on first use, and samples of other ranges are computed on each call.
 */
#include "picmake/LightImage.h"

#include <array>
#include <cmath>

namespace {

double LinearOfSrgb(double encoded) {
  // The sRGB curve: a straight line below 0.04045, a 2.4 power above it.
  return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

std::uint16_t RoundLight(double linear) {
  return static_cast<std::uint16_t>(std::lround(linear * kFullLight));
}

const std::array<std::uint16_t, 256>& Srgb8Table() {
  static const std::array<std::uint16_t, 256> table = [] {
    std::array<std::uint16_t, 256> values{};
    for (unsigned i = 0; i < 256; ++i) values[i] = RoundLight(LinearOfSrgb(i / 255.0));
    return values;
  }();
  return table;
}

}  // namespace

std::uint16_t LightOfSrgb8(std::uint8_t value) {
  return Srgb8Table()[value];
}

std::uint16_t LightOfSrgb(unsigned value, unsigned max_value) {
  // The table holds the same value the formula below would give for 255.
  if (max_value == 255) return Srgb8Table()[value];
  return RoundLight(LinearOfSrgb(static_cast<double>(value) / max_value));
}
