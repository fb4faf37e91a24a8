/*
 * Reads the EXIF Orientation tag with libexif and turns a decoded LightImage to match it.
 * ExifOrientation gives a value from 1 to 8 on every path, falling back to 1, so its result can go
 * straight to OrientImage. OrientImage fills a new buffer by finding, for each shown pixel, the
 * stored pixel it comes from, then moves that buffer into the image.
 */
#include "picmake/Orientation.h"

#include <libexif/exif-data.h>

#include <algorithm>
#include <memory>

namespace {

// Lets the unique_ptr below give the libexif data back on every return path of ExifOrientation.
struct UnrefExif {
  void operator()(ExifData* exif) const { exif_data_unref(exif); }
};

}  // namespace

int ExifOrientation(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<ExifData, UnrefExif> exif(exif_data_new());
  // A failed allocation, or a block longer than 0xFFFF bytes, gives 1 without parsing; the size
  // check also keeps the unsigned cast below exact.
  if (!exif || size > 0xFFFF) return 1;
  // Only the tags are wanted: no fixing up of the block, no maker notes.
  exif_data_unset_option(exif.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_unset_option(exif.get(), EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
  exif_data_set_option(exif.get(), EXIF_DATA_OPTION_DONT_CHANGE_MAKER_NOTE);
  exif_data_load_data(exif.get(), data, static_cast<unsigned>(size));
  ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  if (entry == nullptr || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 ||
      entry->data == nullptr)
    return 1;
  // The short is read in the block's own byte order; values outside 1 to 8 count as no tag.
  const int orientation = exif_get_short(entry->data, exif_data_get_byte_order(exif.get()));
  return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

void OrientImage(int orientation, LightImage& image) {
  // 1, and any value out of range, leave the image untouched.
  if (orientation < 2 || orientation > 8) return;
  const std::size_t w = image.width;
  const std::size_t h = image.height;
  LightImage turned;
  // Orientations 5 to 8 give h columns and w rows: a 4x3 picture with orientation 6 becomes 3x4,
  // and its shown pixel (0,0) is read from stored (0,2), the bottom-left corner, as a quarter turn
  // clockwise needs.
  turned.width = SwapsSides(orientation) ? h : w;
  turned.height = SwapsSides(orientation) ? w : h;
  // The pixel count w*h is the same either way, so the old buffer's size is right.
  turned.light.resize(image.light.size());
  std::uint16_t* out = turned.light.data();
  // Each shown pixel (x, y) and the stored pixel it comes from.
  for (std::size_t y = 0; y < turned.height; ++y) {
    for (std::size_t x = 0; x < turned.width; ++x) {
      std::size_t from_x = x, from_y = y;
      switch (orientation) {
        case 2:
          from_x = w - 1 - x;
          break;
        case 3:
          from_x = w - 1 - x;
          from_y = h - 1 - y;
          break;
        case 4:
          from_y = h - 1 - y;
          break;
        case 5:
          from_x = y;
          from_y = x;
          break;
        case 6:
          from_x = y;
          from_y = h - 1 - x;
          break;
        case 7:
          from_x = w - 1 - y;
          from_y = h - 1 - x;
          break;
        case 8:
          from_x = w - 1 - y;
          from_y = x;
          break;
      }
      *out++ = image.light[from_y * w + from_x];
    }
  }
  image = std::move(turned);
}
