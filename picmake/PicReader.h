#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pic/AdapterGeometry.h"
#include "pic/Bitmap.h"
#include "pic/PicFormat.h"
#include "pic/PicWriter.h"

// One picture of a PIC file, as stored.
struct StoredPicture {
  std::uint64_t offset = 0;  // of its header in the file
  pic::PicHeader header;
  const pic::AdapterGeometry* adapter = nullptr;
  pic::Bitmap image;  // the block's rows, pad bits as stored
};

struct PicContents {
  std::vector<StoredPicture> pictures;  // every picture before any damage
  std::string damage;                   // empty when the whole file was read
};

// Reads the pictures of a PIC file held in memory, with the checks flikka
// makes when it shows the file, and stops at the first fault: a cut header
// or block, an unknown version, an adapter other than the first picture's
// (or one picmake does not know), a block larger than the screen buffer or
// too small for its rows.
PicContents ReadPicContents(const std::vector<std::uint8_t>& pic);

// The picmake options that make the picture again from an image file named
// `image_name`, as one line without its end.
std::string PictureOptions(const StoredPicture& picture, const std::string& image_name);

// What picmake cannot make again byte for byte from the picture's image:
// empty, or a note for each such detail.
std::vector<std::string> RebuildNotes(const StoredPicture& picture);
