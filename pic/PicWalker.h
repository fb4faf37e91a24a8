#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "pic/AdapterGeometry.h"
#include "pic/PicFormat.h"

namespace pic {

// The one walk along a PIC file's chain of pictures. Each picture is held
// to the same checks in the same order (the order the slide show meets
// them as it reads): its header, then its image block. A reader that takes
// less (zmtool counts pictures of mixed adapters) loosens the rules; the
// checks themselves are written only here.

// Why a picture cannot be read.
enum class PicFault {
  kNone,
  kUnreadable,      // the bytes could not be read
  kCutHeader,       // the file ends inside the header
  kUnknownVersion,  // a version above kHighestPicVersion
  kUnknownAdapter,  // a driver and mode of neither CGA nor Hercules
  kOtherAdapter,    // not the adapter the file is read for
  kOverBuffer,      // a block larger than the adapter's screen buffer
  kCutBlock,        // the file ends inside the block
  kNoShape,         // a block too small for its size words
  kMissingRows,     // a block too small for the rows its size words describe
};

// What a reader holds each picture to.
struct PicRules {
  // Every picture is for one adapter: the one given to the checks, or in a
  // walk the first picture's.
  bool one_adapter = true;
  // The block fits the adapter's screen buffer, as the show needs it to.
  bool within_buffer = true;
  // The block holds the rows its size words describe; checking this needs
  // the block's bytes, so a walk without it reads headers only.
  bool whole_rows = true;
};

// CGA or Hercules, as the header's driver and mode name it; else nullptr.
const AdapterGeometry* AdapterOf(const PicHeader& header);

// A PIC file has no signature: it is told by its first picture's header,
// whose driver and mode name CGA or Hercules. `bytes` are the file's first
// `size` bytes; 6 (through the mode) are enough, and fewer are never a PIC
// file. Nothing else is checked here, so a damaged file is still told as
// one, for the walk to name its damage. Every picture format picmake reads
// starts otherwise, so test for those first.
bool StartsLikePic(const std::uint8_t* bytes, std::size_t size);

// The header's own faults: version, adapter (against `expected` when that
// is given and the rules want one adapter), block size against the buffer.
PicFault CheckPicHeader(const PicHeader& header, const AdapterGeometry* expected,
                        const PicRules& rules);

// kOverBuffer when the header's block is larger than `adapter`'s screen
// buffer. The show checks this only once it has made room for the block.
PicFault CheckBlockFitsBuffer(const PicHeader& header, const AdapterGeometry& adapter);

// The block's faults, when `got` of its bytes could be read into `block`.
// `block` may be null when the rules do not ask for whole rows.
PicFault CheckImageBlock(const PicHeader& header, const std::uint8_t* block, std::size_t got,
                         const PicRules& rules);

// A file's bytes as a walk reads them.
struct PicSource {
  std::uint64_t size = 0;
  // Reads `count` bytes at `offset` (all within `size`); false on failure.
  std::function<bool(std::uint64_t offset, std::uint8_t* dest, std::size_t count)> read;
};

// A picture met on the walk.
struct PicPlace {
  std::size_t index = 0;     // from 0
  std::uint64_t offset = 0;  // of its header
  PicHeader header;
  const AdapterGeometry* adapter = nullptr;
  ImageShape shape;                     // when the block's size words were read
  const std::uint8_t* block = nullptr;  // the whole block, only with whole_rows
};

// Where the walk stopped, and why. fault is kNone when it reached the end.
struct PicDamage {
  PicFault fault = PicFault::kNone;
  PicPlace at;                                     // the damaged picture, as far as read
  std::uint64_t bytes_left = 0;                    // of a cut header or block
  const AdapterGeometry* first_adapter = nullptr;  // of the file's first picture
};

// Walks the pictures from the start of `source`, calls `visit` for each
// sound one, and stops at the first fault.
PicDamage WalkPics(const PicSource& source, const PicRules& rules,
                   const std::function<void(const PicPlace&)>& visit);

// A source over bytes held in memory.
PicSource MemorySource(const std::uint8_t* bytes, std::size_t size);

}  // namespace pic
