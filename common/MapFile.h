#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/InputFile.h"

// A PIC file is a chain of 12-byte picture headers, each followed by its
// image block.
constexpr std::size_t kPicHeaderSize = 12;

// The PIC file's chain of pictures, walked without reading the image data.
struct PicSummary {
  bool valid = false;
  std::uint64_t pictures = 0;
  std::uint64_t draw_only = 0;
  int driver = 0, mode = 0;  // of the first picture
  bool mixed_adapters = false;
  int max_version = 0;
  std::uint64_t image_bytes = 0;
  std::string fault;  // where the chain breaks, when not valid
};

PicSummary ReadPicSummary(const InputFile& file);
