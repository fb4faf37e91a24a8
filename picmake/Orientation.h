#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "picmake/LightImage.h"

// A camera stores a photograph as its sensor read it and says in the EXIF
// Orientation tag how to turn it for viewing: 1 as stored, 2 mirrored left
// to right, 3 turned half round, 4 mirrored top to bottom, 5 mirrored along
// the top-left to bottom-right diagonal, 6 turned a quarter clockwise, 7
// mirrored along the other diagonal, 8 turned a quarter anticlockwise.

// The Orientation tag of the EXIF block (an APP1 segment's data, from its
// "Exif" header on); 1 when there is none or it is out of range.
int ExifOrientation(const std::uint8_t* data, std::size_t size);

// True for the orientations that make columns of rows (5 to 8).
inline bool SwapsSides(int orientation) {
  return orientation >= 5 && orientation <= 8;
}

// The picture turned as the orientation says.
void OrientImage(int orientation, LightImage& image);
