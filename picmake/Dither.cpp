#include "picmake/Dither.h"

#include <algorithm>
#include <cmath>

using pic::Bitmap;

namespace {

class BitmapWriter {
 public:
  BitmapWriter(std::size_t width, std::size_t height, bool invert) : invert_(invert) {
    bitmap_.width = width;
    bitmap_.height = height;
    row_bytes_ = (width + 7) / 8;
    bitmap_.rows.assign(row_bytes_ * height, 0);
  }
  void Set(std::size_t x, std::size_t y, bool lit) {
    if (lit != invert_)
      bitmap_.rows[y * row_bytes_ + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
  }
  Bitmap Take() { return std::move(bitmap_); }

 private:
  Bitmap bitmap_;
  std::size_t row_bytes_ = 0;
  bool invert_;
};

// The light at which a pixel is lit: halfway, in light, between the sRGB
// values threshold-1 and threshold, so an sRGB grey g is lit exactly when
// g >= threshold whatever rounding its decoder did.
std::uint16_t ThresholdLight(int threshold) {
  if (threshold <= 0) return 0;
  double encoded = (threshold - 0.5) / 255.0;
  double linear = encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
  return static_cast<std::uint16_t>(std::lround(linear * kFullLight));
}

Bitmap Threshold(const LightImage& image, const ToneSettings& tone) {
  BitmapWriter out(image.width, image.height, tone.invert);
  std::uint16_t limit = ThresholdLight(tone.threshold);
  for (std::size_t y = 0; y < image.height; ++y)
    for (std::size_t x = 0; x < image.width; ++x)
      out.Set(x, y, image.light[y * image.width + x] >= limit);
  return out.Take();
}

// Recursive Bayer index matrix: level (0-63) of each cell of the 8x8 tile;
// neighbouring levels lie far apart, so any share of lit cells spreads evenly.
constexpr int kBayer8[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

Bitmap Ordered(const LightImage& image, const ToneSettings& tone) {
  BitmapWriter out(image.width, image.height, tone.invert);
  // A cell of level k is lit above (k + 0.5) / 64 of full light: light L
  // lights round(64 L) cells of 64.
  std::uint32_t limits[8][8];
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) limits[y][x] = (2 * kBayer8[y][x] + 1) * kFullLight / 128;
  for (std::size_t y = 0; y < image.height; ++y)
    for (std::size_t x = 0; x < image.width; ++x)
      out.Set(x, y, image.light[y * image.width + x] > limits[y % 8][x % 8]);
  return out.Take();
}

// Floyd-Steinberg error diffusion, scanning rows alternately left to right
// and right to left so the error does not pile up in diagonal streaks.
Bitmap FloydSteinberg(const LightImage& image, const ToneSettings& tone) {
  BitmapWriter out(image.width, image.height, tone.invert);
  std::size_t width = image.width;
  // One cell of margin at each end keeps the spreading free of edge tests.
  std::vector<float> here(width + 2, 0.0f);
  std::vector<float> next(width + 2, 0.0f);
  for (std::size_t y = 0; y < image.height; ++y) {
    std::fill(next.begin(), next.end(), 0.0f);
    bool rightward = y % 2 == 0;
    for (std::size_t i = 0; i < width; ++i) {
      std::size_t x = rightward ? i : width - 1 - i;
      std::size_t cell = x + 1;
      std::size_t ahead = rightward ? cell + 1 : cell - 1;
      std::size_t behind = rightward ? cell - 1 : cell + 1;
      float value = image.light[y * width + x] / static_cast<float>(kFullLight) + here[cell];
      bool lit = value >= 0.5f;
      out.Set(x, y, lit);
      float error = value - (lit ? 1.0f : 0.0f);
      here[ahead] += error * (7.0f / 16);
      next[behind] += error * (3.0f / 16);
      next[cell] += error * (5.0f / 16);
      next[ahead] += error * (1.0f / 16);
    }
    here.swap(next);
  }
  return out.Take();
}

// Light re-encoded as sRGB values on the light's own scale, for dithering
// by the encoded value: an sRGB grey of 128 then lights half the pixels.
LightImage EncodedAsSrgb(const LightImage& image) {
  std::vector<std::uint16_t> table(std::size_t{kFullLight} + 1);
  for (std::size_t light = 0; light < table.size(); ++light) {
    const double linear = static_cast<double>(light) / kFullLight;
    const double encoded =
        linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    table[light] = static_cast<std::uint16_t>(std::lround(encoded * kFullLight));
  }
  LightImage encoded{image.width, image.height, std::vector<std::uint16_t>(image.light.size())};
  std::transform(image.light.begin(), image.light.end(), encoded.light.begin(),
                 [&table](std::uint16_t light) { return table[light]; });
  return encoded;
}

}  // namespace

bool HasTwoLevels(const LightImage& image) {
  if (image.light.empty()) return true;
  std::uint16_t first = image.light[0];
  bool seen_second = false;
  std::uint16_t second = 0;
  for (std::uint16_t value : image.light) {
    if (value == first || (seen_second && value == second)) continue;
    if (seen_second) return false;
    second = value;
    seen_second = true;
  }
  return true;
}

Bitmap TakeTwoLevels(const LightImage& image, bool invert) {
  std::uint16_t lighter = 0;
  std::uint16_t darker = kFullLight;
  for (std::uint16_t value : image.light) {
    lighter = std::max(lighter, value);
    darker = std::min(darker, value);
  }
  BitmapWriter out(image.width, image.height, invert);
  for (std::size_t y = 0; y < image.height; ++y) {
    for (std::size_t x = 0; x < image.width; ++x) {
      std::uint16_t value = image.light[y * image.width + x];
      out.Set(x, y, lighter == darker ? value >= kFullLight / 2 + 1 : value == lighter);
    }
  }
  return out.Take();
}

Bitmap MakeTwoLevels(const LightImage& image, const ToneSettings& tone) {
  // A threshold compares one pixel with one grey, the same either way.
  if (tone.srgb_light && tone.dither != Dither::kNone) {
    ToneSettings linear = tone;
    linear.srgb_light = false;
    return MakeTwoLevels(EncodedAsSrgb(image), linear);
  }
  switch (tone.dither) {
    case Dither::kNone:
      return Threshold(image, tone);
    case Dither::kOrdered:
      return Ordered(image, tone);
    case Dither::kFloydSteinberg:
      break;
  }
  return FloydSteinberg(image, tone);
}
