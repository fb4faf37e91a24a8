/*
 * Reads and writes the PIC header and the shape prefix of an image block, all as little-endian
 * fields at fixed offsets.
 */
#include "pic/PicFormat.h"

#include "common/ByteOrder.h"

using common::GetI16Le;
using common::GetU16Le;
using common::PutI16Le;
using common::PutU16Le;
using common::PutU8;

namespace pic {

// Layout: the version byte, the draw_only byte, then driver, mode, image_size, x and y as 16-bit
// fields, 12 bytes in all.
PicHeader DecodePicHeader(const std::uint8_t* bytes) {
  PicHeader header;
  header.version = bytes[0];
  header.draw_only = bytes[1];
  header.driver = GetI16Le(bytes + 2);
  header.mode = GetI16Le(bytes + 4);
  header.image_size = GetU16Le(bytes + 6);
  header.x = GetI16Le(bytes + 8);
  header.y = GetI16Le(bytes + 10);
  return header;
}

void EncodePicHeader(const PicHeader& header, std::uint8_t* bytes) {
  bytes = PutU8(bytes, header.version);
  bytes = PutU8(bytes, header.draw_only);
  bytes = PutI16Le(bytes, header.driver);
  bytes = PutI16Le(bytes, header.mode);
  bytes = PutU16Le(bytes, header.image_size);
  bytes = PutI16Le(bytes, header.x);
  PutI16Le(bytes, header.y);
}

// The block stores width and height less one: the bytes 7F 02 C7 00 give 639 + 1 = 640 by 199 + 1
// = 200.
ImageShape DecodeImageShape(const std::uint8_t* block) {
  return {std::size_t{GetU16Le(block)} + 1, std::size_t{GetU16Le(block + 2)} + 1};
}

void EncodeImageShape(const ImageShape& shape, std::uint8_t* block) {
  block = PutU16Le(block, static_cast<std::uint16_t>(shape.width - 1));
  PutU16Le(block, static_cast<std::uint16_t>(shape.height - 1));
}

// Checks that the prefix is present before reading it, then whether the block holds the size
// ImageBlockSize gives for that shape.
bool ImageBlockIsWhole(const std::uint8_t* block, std::size_t block_size) {
  if (block_size < kImageBlockPrefixSize) return false;
  const ImageShape shape = DecodeImageShape(block);
  return ImageBlockSize(shape.width, shape.height) <= block_size;
}

}  // namespace pic
