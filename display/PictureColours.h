#pragma once

#include <cstdint>
#include <vector>

#include "display/Picture.h"

// The colours of an RGB picture and each pixel's number among them, for
// the encoders that send a palette (sixel registers, palette PNGs). A
// drawn picture (a map) has a few colours in long runs, its background
// most of all, so runs of eight pixels of the last colour are told at
// once: such a picture is indexed at about the speed of a copy.

namespace display {

struct ColourIndex {
  std::vector<Rgb> colours;            // in the order they first appear
  std::vector<std::uint8_t> of_pixel;  // row by row
};

// False when the picture has more than `most` colours (at most 256), or
// is not an RGB picture whose pixels are as many as its size says.
bool IndexColours(const Picture& picture, std::size_t most, ColourIndex& index);

}  // namespace display
