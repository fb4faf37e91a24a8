#pragma once

#include <cstddef>
#include <cstdint>

namespace pic {

// PIC screen files: pictures back to back up to the end of the file, no file
// header or trailer. Each picture is a 12-byte header and an image block:
//
//   0  Version     u8   0, 1 and 2 are read alike
//   1  DrawOnly    u8   0: the drawn screen is one screen of the show;
//                       else the next picture is drawn over it
//   2  Driver      i16  graphics driver the picture was made for (1 CGA, 7 Hercules)
//   4  Mode        i16  graphics mode (4 CGA, 0 Hercules)
//   6  ImageSize   u16  bytes in the image block that follows
//   8  X           i16  left edge on the screen
//  10  Y           i16  top edge on the screen
//
// The image block is the graphics library's stored image for a 1-bit mode:
// width-1 (u16), height-1 (u16), then height rows of (width+7)/8 bytes, most
// significant bit leftmost, 1 = lit. All integers are little-endian.

constexpr std::size_t kPicHeaderSize = 12;
constexpr std::uint8_t kHighestPicVersion = 2;
constexpr std::size_t kImageBlockPrefixSize = 4;

struct PicHeader {
  std::uint8_t version = 0;
  std::uint8_t draw_only = 0;
  std::int16_t driver = 0;
  std::int16_t mode = 0;
  std::uint16_t image_size = 0;
  std::int16_t x = 0;
  std::int16_t y = 0;
};

// `bytes` holds kPicHeaderSize bytes.
PicHeader DecodePicHeader(const std::uint8_t* bytes);
void EncodePicHeader(const PicHeader& header, std::uint8_t* bytes);

// The picture an image block holds, as its size words give it.
struct ImageShape {
  std::size_t width = 0;
  std::size_t height = 0;
};

constexpr std::size_t ImageRowBytes(std::size_t width) {
  return (width + 7) / 8;
}

// Bytes an image block of that many pixels needs, size words included.
constexpr std::size_t ImageBlockSize(std::size_t width, std::size_t height) {
  return kImageBlockPrefixSize + height * ImageRowBytes(width);
}

// `block` holds at least kImageBlockPrefixSize bytes.
ImageShape DecodeImageShape(const std::uint8_t* block);
// Writes the size words of a block of `shape` (width and height 1 to 65536).
void EncodeImageShape(const ImageShape& shape, std::uint8_t* block);

// ImageSize is only a length; the size words inside the block say how many
// rows it holds. True when the `block_size` bytes at `block` hold the size
// words and every row they describe: a block shorter than its rows would
// make the drawing read past it.
bool ImageBlockIsWhole(const std::uint8_t* block, std::size_t block_size);

}  // namespace pic
