#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pic/AdapterGeometry.h"
#include "pic/Bitmap.h"

namespace pic {

// Pictures written into PIC files, by picmake from images and by zmtool from
// maps drawn at the screen's pixels.

// How one image becomes a picture.
struct PictureSettings {
  int x = 0;
  int y = 0;
  bool draw_only = false;
};

// Empty when the image fits the adapter's screen at its position and its
// block fits flikka's screen buffer; else why not.
std::string CheckPictureFits(const AdapterGeometry& adapter, const Bitmap& image,
                             const PictureSettings& picture);

// Appends the picture's header and image block. The picture must fit.
void AppendPicture(std::vector<std::uint8_t>& pic, const AdapterGeometry& adapter,
                   std::uint8_t version, const PictureSettings& picture, const Bitmap& image);

}  // namespace pic
