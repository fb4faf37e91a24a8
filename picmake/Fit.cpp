#include "picmake/Fit.h"

#include <algorithm>
#include <cmath>

PixelBox FitSize(std::size_t width, std::size_t height, PixelBox box, double aspect) {
  // Shown w x h pixels look like w : h * aspect, which must stay width : height.
  double width_at_full_height = box.height * aspect * width / height;
  PixelBox size;
  if (width_at_full_height <= box.width) {
    size.height = box.height;
    size.width = static_cast<std::size_t>(std::lround(width_at_full_height));
  } else {
    size.width = box.width;
    size.height =
        static_cast<std::size_t>(std::lround(box.width * double(height) / (width * aspect)));
  }
  size.width = std::clamp<std::size_t>(size.width, 1, std::max<std::size_t>(box.width, 1));
  size.height = std::clamp<std::size_t>(size.height, 1, std::max<std::size_t>(box.height, 1));
  return size;
}

namespace {

// Cubic filters of the B,C family, both reaching 2 samples each way:
// Mitchell-Netravali (1/3, 1/3) and Catmull-Rom (0, 1/2).
struct Cubic {
  double b;
  double c;
  double operator()(double x) const {
    x = std::fabs(x);
    if (x < 1)
      return ((12 - 9 * b - 6 * c) * x * x * x + (-18 + 12 * b + 6 * c) * x * x + (6 - 2 * b)) / 6;
    if (x < 2) {
      return ((-b - 6 * c) * x * x * x + (6 * b + 30 * c) * x * x + (-12 * b - 48 * c) * x +
              (8 * b + 24 * c)) /
             6;
    }
    return 0;
  }
};

constexpr Cubic kMitchell{1.0 / 3, 1.0 / 3};
constexpr Cubic kCatmullRom{0, 0.5};

// For each output sample: the first input sample it reads and the weights
// of the run of samples from there. Samples past the edges count as the
// edge sample.
struct Taps {
  std::vector<std::size_t> first;
  std::vector<std::size_t> offset;  // into weights
  std::vector<std::size_t> count;
  std::vector<float> weights;
};

Taps MakeTaps(std::size_t in, std::size_t out) {
  double scale = static_cast<double>(out) / in;
  const Cubic& filter = scale < 1 ? kMitchell : kCatmullRom;
  // Shrinking widens the filter to cover every input sample.
  double stretch = scale < 1 ? 1 / scale : 1;
  double reach = 2 * stretch;
  Taps taps;
  for (std::size_t o = 0; o < out; ++o) {
    double centre = (o + 0.5) / scale;
    auto left = static_cast<long>(std::floor(centre - reach));
    auto right = static_cast<long>(std::ceil(centre + reach));
    long last = static_cast<long>(in) - 1;
    long low = std::clamp(left, 0L, last);
    long high = std::clamp(right, 0L, last);
    std::size_t offset = taps.weights.size();
    taps.weights.resize(offset + static_cast<std::size_t>(high - low + 1), 0.0f);
    double sum = 0;
    for (long i = left; i <= right; ++i) {
      double weight = filter((i + 0.5 - centre) / stretch);
      taps.weights[offset + static_cast<std::size_t>(std::clamp(i, low, high) - low)] +=
          static_cast<float>(weight);
      sum += weight;
    }
    for (std::size_t k = offset; k < taps.weights.size(); ++k)
      taps.weights[k] = static_cast<float>(taps.weights[k] / sum);
    taps.first.push_back(static_cast<std::size_t>(low));
    taps.offset.push_back(offset);
    taps.count.push_back(taps.weights.size() - offset);
  }
  return taps;
}

// Along the rows: `height` rows of `in_width` samples to rows of as many
// samples as the taps make.
template <typename Sample>
void ResampleRows(const Sample* in, std::size_t in_width, std::size_t height, const Taps& taps,
                  float* out) {
  std::size_t out_width = taps.first.size();
  for (std::size_t y = 0; y < height; ++y) {
    const Sample* row = in + y * in_width;
    for (std::size_t o = 0; o < out_width; ++o) {
      const Sample* from = row + taps.first[o];
      const float* weight = taps.weights.data() + taps.offset[o];
      float sum = 0;
      for (std::size_t k = 0; k < taps.count[o]; ++k) sum += weight[k] * from[k];
      out[y * out_width + o] = sum;
    }
  }
}

// Across the rows: rows of `width` samples to as many rows as the taps make.
template <typename Sample>
void ResampleColumns(const Sample* in, std::size_t width, const Taps& taps, float* out) {
  std::size_t out_height = taps.first.size();
  for (std::size_t o = 0; o < out_height; ++o) {
    float* sum = out + o * width;
    std::fill(sum, sum + width, 0.0f);
    for (std::size_t k = 0; k < taps.count[o]; ++k) {
      float weight = taps.weights[taps.offset[o] + k];
      const Sample* row = in + (taps.first[o] + k) * width;
      for (std::size_t x = 0; x < width; ++x) sum[x] += weight * row[x];
    }
  }
}

}  // namespace

bool Resample(const LightImage& image, PixelBox size, LightImage& out) {
  if (size.width == image.width && size.height == image.height) {
    out = image;
    return true;
  }
  Taps across = MakeTaps(image.width, size.width);
  Taps down = MakeTaps(image.height, size.height);
  std::vector<float> result(size.width * size.height);
  // The first pass goes along the axis that leaves the smaller middle image.
  if (size.width * image.height <= image.width * size.height) {
    std::vector<float> middle(size.width * image.height);
    ResampleRows(image.light.data(), image.width, image.height, across, middle.data());
    ResampleColumns(middle.data(), size.width, down, result.data());
  } else {
    std::vector<float> middle(image.width * size.height);
    ResampleColumns(image.light.data(), image.width, down, middle.data());
    ResampleRows(middle.data(), image.width, size.height, across, result.data());
  }
  out.width = size.width;
  out.height = size.height;
  out.light.resize(result.size());
  // Catmull-Rom overshoots at edges; light stays within what a pixel gives.
  for (std::size_t i = 0; i < result.size(); ++i)
    out.light[i] = static_cast<std::uint16_t>(std::lround(std::clamp(result[i], 0.0f, 65535.0f)));
  return true;
}
