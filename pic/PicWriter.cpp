/*
 * Turns packed bitmaps into PIC pictures. CheckPictureFits says in words why a picture would not
 * fit an adapter's screen or screen buffer. AppendPicture, meant to follow an empty answer from
 * it, writes the header, the block's size words and the rows after the file's bytes.
 */
#include "pic/PicWriter.h"

#include "pic/PicFormat.h"

namespace pic {

namespace {

std::string Dimensions(std::size_t width, std::size_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

std::string CheckPictureFits(const AdapterGeometry& adapter, const Bitmap& image,
                             const PictureSettings& picture) {
  // Both messages start from this description of the image and its place.
  std::string what = "the image of " + Dimensions(image.width, image.height) + " pixels at " +
                     std::to_string(picture.x) + "," + std::to_string(picture.y);
  // The negative checks come first: in the sums that follow, the int position is converted to
  // size_t, where a negative value would wrap to a huge one.
  if (picture.x < 0 || picture.y < 0 ||
      picture.x + image.width > static_cast<std::size_t>(adapter.width) ||
      picture.y + image.height > static_cast<std::size_t>(adapter.height)) {
    return what + " does not fit the " + adapter.name + " screen of " +
           Dimensions(adapter.width, adapter.height) + " pixels";
  }
  // For example, 640 x 200 gives 4 + 200 * 80 = 16004 bytes.
  std::size_t block_size = ImageBlockSize(image.width, image.height);
  if (block_size > adapter.buffer_size) {
    return what + " needs " + std::to_string(block_size) + " bytes, more than the " +
           std::to_string(adapter.buffer_size) + "-byte " + adapter.name + " screen buffer";
  }
  return "";
}

void AppendPicture(std::vector<std::uint8_t>& pic, const AdapterGeometry& adapter,
                   std::uint8_t version, const PictureSettings& picture, const Bitmap& image) {
  PicHeader header;
  header.version = version;
  header.draw_only = picture.draw_only ? 1 : 0;
  header.driver = static_cast<std::int16_t>(adapter.driver);
  header.mode = static_cast<std::int16_t>(adapter.mode);
  header.image_size = static_cast<std::uint16_t>(ImageBlockSize(image.width, image.height));
  header.x = static_cast<std::int16_t>(picture.x);
  header.y = static_cast<std::int16_t>(picture.y);
  // The header and the size words go into one buffer, so a single insert puts them on in order.
  std::uint8_t prefix[kPicHeaderSize + kImageBlockPrefixSize];
  EncodePicHeader(header, prefix);
  EncodeImageShape({image.width, image.height}, prefix + kPicHeaderSize);
  // ImageSize matches the bytes appended only when image.rows holds height rows of (width+7)/8
  // bytes each.
  pic.insert(pic.end(), prefix, prefix + sizeof prefix);
  // PBM rows and the block's rows have the same layout.
  pic.insert(pic.end(), image.rows.begin(), image.rows.end());
}

}  // namespace pic
