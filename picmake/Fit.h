#pragma once

#include <cstddef>

#include "pic/AdapterGeometry.h"
#include "picmake/LightImage.h"

struct PixelBox {
  std::size_t width = 0;
  std::size_t height = 0;
};

// The largest size within `box` at which a picture of square pixels keeps
// its proportions on a monitor whose pixels are `aspect` times as tall as
// wide. Never below 1x1.
PixelBox FitSize(std::size_t width, std::size_t height, PixelBox box, double aspect);

// The picture resampled to the size, in linear light: a Mitchell filter when
// making it smaller (no aliasing, little ringing), Catmull-Rom when making it
// larger (sharp edges). A picture of that size already is left as it is.
bool Resample(const LightImage& image, PixelBox size, LightImage& resampled);
