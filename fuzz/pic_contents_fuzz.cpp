#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pic/BitmapEncoders.h"
#include "picmake/Dither.h"
#include "picmake/ImageReader.h"
#include "picmake/PicReader.h"

using pic::Bitmap;
using pic::EncodePbm;
using pic::EncodePng;
using pic::kPicHeaderSize;

namespace {

bool SameBits(const Bitmap& a, const Bitmap& b) {
  if (a.width != b.width || a.height != b.height) return false;
  std::size_t row_bytes = (a.width + 7) / 8;
  for (std::size_t y = 0; y < a.height; ++y) {
    for (std::size_t x = 0; x < a.width; ++x) {
      std::size_t at = y * row_bytes + x / 8;
      int bit = 7 - static_cast<int>(x % 8);
      if (((a.rows[at] >> bit) & 1) != ((b.rows[at] >> bit) & 1)) return false;
    }
  }
  return true;
}

// A picture written out and read back as picmake reads IMAGEs.
void ExpectReadBack(const std::vector<std::uint8_t>& file, const Bitmap& image) {
  LightImage light;
  std::string error;
  if (!DecodeImage(file, kMaxImagePixels, light, error)) std::abort();
  if (!HasTwoLevels(light) || !SameBits(TakeTwoLevels(light, false), image)) std::abort();
}

}  // namespace

// Any bytes as a PIC file: the pictures read must lie within the data, add
// up to no more than it, and come back bit for bit through PNG and PBM.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> pic(data, data + size);
  PicContents contents = ReadPicContents(pic);
  std::size_t used = 0;
  for (const StoredPicture& picture : contents.pictures) {
    used += kPicHeaderSize + picture.header.image_size;
    if (picture.image.rows.size() != (picture.image.width + 7) / 8 * picture.image.height)
      std::abort();
    PictureOptions(picture, "001.png");
    RebuildNotes(picture);
    std::vector<std::uint8_t> png;
    std::string error;
    if (!EncodePng(picture.image, png, error)) std::abort();
    ExpectReadBack(png, picture.image);
    ExpectReadBack(EncodePbm(picture.image), picture.image);
  }
  if (used > size || (contents.damage.empty() != (used == size))) std::abort();
  return 0;
}
