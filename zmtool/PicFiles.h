#pragma once

#include <cstdint>
#include <string>

#include "common/InputFile.h"

// PIC files as zmtool looks at them: a chain of pictures up to the file's
// end, walked by headers alone. Unlike the show, zmtool takes pictures of
// mixed adapters and blocks of any size, and counts them.

// True when the file is a whole chain of at least one picture.
bool IsPicFile(const common::InputFile& file);

struct PicSummary {
  bool valid = false;
  std::uint64_t pictures = 0;
  std::uint64_t draw_only = 0;
  int driver = 0, mode = 0;  // of the first picture
  bool mixed_adapters = false;
  int max_version = 0;
  std::uint64_t image_bytes = 0;
};

PicSummary ReadPicSummary(const common::InputFile& file);
