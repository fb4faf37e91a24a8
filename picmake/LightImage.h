#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// A picture as the light it puts on the screen: one value per pixel, rows top
// to bottom, in linear light from 0 (dark) to kFullLight (fully lit). Every
// input becomes one, so scaling and dithering never see the file format.
constexpr std::uint16_t kFullLight = 65535;

struct LightImage {
  std::size_t width = 0;
  std::size_t height = 0;
  std::vector<std::uint16_t> light;
};

// Given each picture of a file of many (the frames of an animation, the pages
// of a TIFF) in order; `repeats` when it is the same picture as the one
// before, so that the work made of that one can serve again.
using TakeFrame = std::function<void(const LightImage& frame, bool repeats)>;

// The light of an 8-bit sRGB-encoded sample (the usual encoding of picture
// files that state none).
std::uint16_t LightOfSrgb8(std::uint8_t value);

// The light of a sample from 0 to `max_value` in the same encoding, rounded.
std::uint16_t LightOfSrgb(unsigned value, unsigned max_value);

// Luminance of linear red, green and blue, each 0..kFullLight.
inline std::uint16_t Luminance(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  // 0.2126, 0.7152 and 0.0722 in 1/65536 steps; they add up to 65536, so
  // white stays kFullLight.
  return static_cast<std::uint16_t>((13933 * red + 46871 * green + 4732 * blue + 32768) >> 16);
}

// Light composed over a dark screen by an 8-bit coverage.
inline std::uint16_t OverDark(std::uint16_t light, std::uint8_t alpha) {
  return static_cast<std::uint16_t>((std::uint32_t{light} * alpha + 127) / 255);
}
