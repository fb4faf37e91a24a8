// A PIC file from memory, read picture by picture as the show reads it, each
// block drawn into the screen memory of the adapter its header names.

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "flikka/platform/ScreenDrawing.h"
#include "pic/AdapterGeometry.h"
#include "pic/PicFormat.h"

using pic::AdapterGeometry;
using pic::DecodePicHeader;
using pic::ImageBlockIsWhole;
using pic::kCgaDriver;
using pic::kCgaGeometry;
using pic::kCgaMode;
using pic::kHerculesDriver;
using pic::kHerculesGeometry;
using pic::kHerculesMode;
using pic::kHighestPicVersion;
using pic::kPicHeaderSize;
using pic::PicHeader;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> cga(kCgaGeometry.buffer_size);
  std::vector<std::uint8_t> hercules(kHerculesGeometry.buffer_size);
  std::size_t at = 0;
  while (size - at >= kPicHeaderSize) {
    const PicHeader header = DecodePicHeader(data + at);
    at += kPicHeaderSize;
    if (header.version > kHighestPicVersion) return 0;
    const AdapterGeometry* adapter = nullptr;
    std::vector<std::uint8_t>* screen = nullptr;
    if (header.driver == kCgaDriver && header.mode == kCgaMode) {
      adapter = &kCgaGeometry;
      screen = &cga;
    } else if (header.driver == kHerculesDriver && header.mode == kHerculesMode) {
      adapter = &kHerculesGeometry;
      screen = &hercules;
    } else {
      return 0;
    }
    if (header.image_size > adapter->buffer_size || header.image_size > size - at) return 0;
    // The block in a buffer of its exact size, so a read past it is caught.
    std::vector<std::uint8_t> block(data + at, data + at + header.image_size);
    at += header.image_size;
    if (!ImageBlockIsWhole(block.data(), block.size())) return 0;
    std::vector<std::uint8_t> before = *screen;
    const bool drawn = platform::DrawBlock(*adapter, screen->data(), header.x, header.y,
                                           block.data(), block.size());
    if (!drawn) assert(before == *screen && "a refused block leaves the screen alone");
  }
  return 0;
}
