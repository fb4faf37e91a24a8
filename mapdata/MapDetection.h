#pragma once

#include <cstddef>

#include "common/InputFile.h"

namespace mapdata {

// Telling a map file by its content. A ZM0 file has no signature; ZM3 and
// ZM2 files have a flag byte, and the writers leave zeros in the header's
// last two slots.

// `head` is the file's first `have` bytes (at most one ZM2 record).
bool HasWritersZm3Header(const unsigned char* head, std::size_t have);
bool HasWritersZm2Header(const unsigned char* head, std::size_t have);

// A few lines of raw text can pass for a ZM0 header ("1 2\n3 4\n" reads as
// a box). Without the name to say so, a file is taken for ZM0 only when it
// fits the form exactly: its header within the writer's limits and equal to
// the box of its points. `head` holds at least the two header records.
bool FitsZm0Exactly(const common::InputFile& file, const unsigned char* head);

}  // namespace mapdata
