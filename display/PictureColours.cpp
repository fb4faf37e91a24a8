#include "display/PictureColours.h"

#include <array>
#include <cstring>

namespace display {

bool IndexColours(const Picture& p, std::size_t most, ColourIndex& index) {
  index.colours.clear();
  index.of_pixel.clear();
  if (p.form != PixelForm::kRgb || !PictureIsWhole(p) || most > 256) return false;
  const std::size_t count = static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height);
  index.of_pixel.resize(count);
  if (count == 0) return true;
  const std::uint8_t* px = p.pixels.data();
  // Each colour eight times over, to match eight pixels in one comparison.
  std::vector<std::array<std::uint8_t, 24>> runs;
  // The number of the colour at `c`, a new one if need be; `most` when
  // there is no room for it.
  const auto number_of = [&](const std::uint8_t* c) -> std::size_t {
    for (std::size_t n = 0; n < runs.size(); ++n) {
      if (std::memcmp(runs[n].data(), c, 3) == 0) return n;
    }
    if (runs.size() == most) return most;
    runs.emplace_back();
    for (int k = 0; k < 8; ++k) std::memcpy(runs.back().data() + 3 * k, c, 3);
    index.colours.push_back({c[0], c[1], c[2]});
    return runs.size() - 1;
  };
  std::size_t last = number_of(px);
  if (last == most) return false;
  std::size_t i = 0;
  while (i < count) {
    const std::uint8_t* at = px + 3 * i;
    if (i + 8 <= count && std::memcmp(at, runs[last].data(), 24) == 0) {
      std::memset(index.of_pixel.data() + i, static_cast<int>(last), 8);
      i += 8;
      continue;
    }
    if (std::memcmp(at, runs[last].data(), 3) != 0) {
      last = number_of(at);
      if (last == most) return false;
    }
    index.of_pixel[i++] = static_cast<std::uint8_t>(last);
  }
  return true;
}

}  // namespace display
