/*
 * Reads a PIC file's pictures one after another through a PicSource and holds each to the same
 * checks that other readers can call one at a time. WalkPics drives the loop. ReadPlaceHeader
 * decodes and checks a header, and ReadPlaceBlock reads the block only when whole_rows needs its
 * bytes. The first picture's adapter becomes the one every later picture is held to. Each step
 * moves by the header size plus ImageSize, so a wrong ImageSize moves every later picture.
 */
#include "pic/PicWalker.h"

#include <algorithm>
#include <vector>

namespace pic {

const AdapterGeometry* AdapterOf(const PicHeader& header) {
  // A driver and mode that match neither adapter fall through to nullptr.
  for (const AdapterGeometry* adapter : {&kCgaGeometry, &kHerculesGeometry}) {
    if (header.driver == adapter->driver && header.mode == adapter->mode) return adapter;
  }
  return nullptr;
}

bool StartsLikePic(const std::uint8_t* bytes, std::size_t size) {
  // Only the driver and mode are needed, so the header is decoded from a zeroed buffer; bytes past
  // `size` read as zero, e.g. six bytes decode with ImageSize, X and Y of 0.
  constexpr std::size_t kThroughMode = 6;
  if (size < kThroughMode) return false;
  std::uint8_t header[kPicHeaderSize] = {};
  std::copy_n(bytes, std::min(size, kPicHeaderSize), header);
  return AdapterOf(DecodePicHeader(header)) != nullptr;
}

PicFault CheckPicHeader(const PicHeader& header, const AdapterGeometry* expected,
                        const PicRules& rules) {
  if (header.version > kHighestPicVersion) return PicFault::kUnknownVersion;
  const AdapterGeometry* adapter = AdapterOf(header);
  if (!adapter) return PicFault::kUnknownAdapter;
  // With no expected adapter, as for a walk's first picture, any known adapter passes.
  if (rules.one_adapter && expected &&
      (adapter->driver != expected->driver || adapter->mode != expected->mode)) {
    return PicFault::kOtherAdapter;
  }
  if (rules.within_buffer) return CheckBlockFitsBuffer(header, *adapter);
  return PicFault::kNone;
}

PicFault CheckBlockFitsBuffer(const PicHeader& header, const AdapterGeometry& adapter) {
  return header.image_size > adapter.buffer_size ? PicFault::kOverBuffer : PicFault::kNone;
}

PicFault CheckImageBlock(const PicHeader& header, const std::uint8_t* block, std::size_t got,
                         const PicRules& rules) {
  // A cut file is named before a too-small ImageSize. Rows are checked only once `got` covers all
  // ImageSize bytes, so ImageBlockIsWhole reads only bytes that were read.
  if (got < header.image_size) return PicFault::kCutBlock;
  if (header.image_size < kImageBlockPrefixSize) return PicFault::kNoShape;
  if (rules.whole_rows && !ImageBlockIsWhole(block, header.image_size)) {
    return PicFault::kMissingRows;
  }
  return PicFault::kNone;
}

namespace {

// Reads and checks the header at `place.offset`.
PicFault ReadPlaceHeader(const PicSource& source, const PicRules& rules,
                         const AdapterGeometry* first, PicPlace& place, std::uint64_t& left) {
  // WalkPics calls this only while offset < size, so this never wraps.
  left = source.size - place.offset;
  if (left < kPicHeaderSize) return PicFault::kCutHeader;
  std::uint8_t bytes[kPicHeaderSize];
  if (!source.read(place.offset, bytes, kPicHeaderSize)) return PicFault::kUnreadable;
  place.header = DecodePicHeader(bytes);
  place.adapter = AdapterOf(place.header);
  // From here `left` counts the bytes after the header; the block read is limited to it, and on a
  // fault it becomes bytes_left.
  left -= kPicHeaderSize;
  return CheckPicHeader(place.header, first, rules);
}

// Reads (with whole_rows) and checks the block that follows the header.
PicFault ReadPlaceBlock(const PicSource& source, const PicRules& rules, std::uint64_t left,
                        std::vector<std::uint8_t>& block, PicPlace& place) {
  // With 100 bytes left and an ImageSize of 16004, got is 100 and CheckImageBlock reports
  // kCutBlock.
  const std::size_t got =
      static_cast<std::size_t>(std::min<std::uint64_t>(left, place.header.image_size));
  // Without whole_rows, or with fewer bytes than the size words, nothing of the block is read and
  // place.block stays null.
  if (rules.whole_rows && got >= kImageBlockPrefixSize) {
    block.resize(got);
    if (!source.read(place.offset + kPicHeaderSize, block.data(), got)) {
      return PicFault::kUnreadable;
    }
    place.shape = DecodeImageShape(block.data());
    // This points into the one buffer that is reused for every picture, so it holds only until the
    // next picture is read; visit must copy what it keeps.
    place.block = block.data();
  }
  return CheckImageBlock(place.header, place.block, got, rules);
}

}  // namespace

PicDamage WalkPics(const PicSource& source, const PicRules& rules,
                   const std::function<void(const PicPlace&)>& visit) {
  PicDamage damage;
  std::vector<std::uint8_t> block;
  std::size_t index = 0;
  std::uint64_t offset = 0;
  while (offset < source.size) {
    PicPlace place;
    place.index = index;
    place.offset = offset;
    std::uint64_t left = 0;
    damage.fault = ReadPlaceHeader(source, rules, damage.first_adapter, place, left);
    if (damage.fault == PicFault::kNone) {
      damage.fault = ReadPlaceBlock(source, rules, left, block, place);
    }
    if (damage.fault != PicFault::kNone) {
      damage.at = place;
      // The buffer belongs to this call and ends with it, so the report keeps no pointer into it.
      damage.at.block = nullptr;
      damage.bytes_left = left;
      return damage;
    }
    // When picture 0 has a fault the walk returns before this line, and first_adapter stays null.
    if (index == 0) damage.first_adapter = place.adapter;
    visit(place);
    ++index;
    offset += kPicHeaderSize + place.header.image_size;
  }
  return damage;
}

PicSource MemorySource(const std::uint8_t* bytes, std::size_t size) {
  // The lambda keeps only the pointer, so `bytes` must outlive the source. It copies without
  // bounds checks and relies on reads lying within `size`.
  return {size, [bytes](std::uint64_t offset, std::uint8_t* dest, std::size_t count) {
            std::copy_n(bytes + offset, count, dest);
            return true;
          }};
}

}  // namespace pic
