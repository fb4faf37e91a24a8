#pragma once

#include <string>

#include "display/Picture.h"

// A picture as a PNG file, for the terminal graphics protocol: two-colour
// pictures as a 1-bit palette image (a full-screen frame is a few
// kilobytes), RGB ones of at most 256 colours as a palette image of the
// fewest bits a pixel that hold them, others as 8-bit RGB. No row filters
// and quick compression: a frame must be ready within the frame time, and
// is thrown away once shown.

namespace display {

// The PNG bytes; empty when the picture has fewer pixels than its size
// says, or libpng fails (only without memory).
std::string EncodePicturePng(const Picture& picture);

}  // namespace display
