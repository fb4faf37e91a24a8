/*
 * Sizes and scales pictures for screens with non-square pixels: PixelAspect gives one pixel's
 * height-to-width ratio on a 4:3 screen, FitSize finds the largest size in a box keeping the shown
 * proportions, and Resample scales linear light to it.
 */
#include "flikka/picmake/Fit.h"

#include <stb_image_resize.h>

#include <algorithm>
#include <cmath>

// E.g. 640x200 gives 1920 / 800 = 2.4: each pixel shows 2.4 times as tall as wide.
double PixelAspect(int screen_width, int screen_height) {
  return (3.0 * screen_width) / (4.0 * screen_height);
}

PixelBox FitSize(std::size_t width, std::size_t height, PixelBox box, double aspect) {
  // Shown w x h pixels look like w : h * aspect, which must stay width : height.
  double width_at_full_height = box.height * aspect * width / height;
  PixelBox size;
  // E.g. 400x300 into 640x200 at 2.4: 200 * 2.4 * 400 / 300 = 640, which fits, giving 640x200.
  if (width_at_full_height <= box.width) {
    size.height = box.height;
    size.width = static_cast<std::size_t>(std::lround(width_at_full_height));
  } else {
    size.width = box.width;
    size.height =
        static_cast<std::size_t>(std::lround(box.width * double(height) / (width * aspect)));
  }
  // Rounding may give 0 or overshoot, so each side is held to 1..box; a zero box side still yields
  // 1.
  size.width = std::clamp<std::size_t>(size.width, 1, std::max<std::size_t>(box.width, 1));
  size.height = std::clamp<std::size_t>(size.height, 1, std::max<std::size_t>(box.height, 1));
  return size;
}

bool Resample(const LightImage& image, PixelBox size, LightImage& out) {
  // Same size: copied unchanged, without filtering.
  if (size.width == image.width && size.height == image.height) {
    out = image;
    return true;
  }
  out.width = size.width;
  out.height = size.height;
  // One channel of 16-bit values; false when the stb resize fails.
  out.light.resize(size.width * size.height);
  // The light is linear already: no colour space conversion around the filter.
  return stbir_resize_uint16_generic(image.light.data(), static_cast<int>(image.width),
                                     static_cast<int>(image.height), 0, out.light.data(),
                                     static_cast<int>(size.width), static_cast<int>(size.height), 0,
                                     1, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP,
                                     STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_LINEAR, nullptr) != 0;
}
