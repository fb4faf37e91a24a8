#pragma once

#include "pic/Bitmap.h"
#include "picmake/LightImage.h"

// How light in between dark and lit becomes one or the other.
enum class Dither {
  kNone,            // lit from the threshold up
  kOrdered,         // an 8x8 Bayer pattern
  kFloydSteinberg,  // error diffusion
};

struct ToneSettings {
  Dither dither = Dither::kFloydSteinberg;
  int threshold = 128;  // 0-255, on the sRGB scale of the picture's values
  bool invert = false;  // lit and dark swapped at the end
  // Dither the sRGB-encoded values, not the light: a mid grey (sRGB 128)
  // lights half the pixels rather than the fifth its light asks for.
  bool srgb_light = false;
};

// True when the picture holds at most two levels of light.
bool HasTwoLevels(const LightImage& image);

// A two-level picture as it is: the lighter level lit, the darker dark; a
// picture of one level is lit when it is at least half light.
pic::Bitmap TakeTwoLevels(const LightImage& image, bool invert);

// Two levels made by the settings' dither. Dithering works in linear light,
// so the share of lit pixels is the light the picture gives, unless
// `srgb_light` asks for the encoded values.
pic::Bitmap MakeTwoLevels(const LightImage& image, const ToneSettings& tone);
