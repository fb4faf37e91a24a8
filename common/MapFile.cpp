/*
 * Walks a PIC file's chain header by header, taking each image's length from its header to jump to
 * the next one. It sums up what it saw without reading any image data.
 */
#include "common/MapFile.h"

#include <algorithm>

#include "common/ByteOrder.h"

PicSummary ReadPicSummary(const InputFile& file) {
  PicSummary summary;
  std::uint64_t offset = 0;
  while (offset < file.size) {
    unsigned char h[kPicHeaderSize];
    // Checked before reading, so fewer than 12 bytes left is reported as a cut header.
    if (file.size - offset < kPicHeaderSize || !ReadAt(file, offset, h, kPicHeaderSize)) {
      summary.fault = "a picture header is cut short at byte " + std::to_string(offset);
      return summary;
    }
    const int version = h[0];
    const int driver = GetI16Le(h + 2), mode = GetI16Le(h + 4);
    const std::uint16_t image_size = GetU16Le(h + 6);
    const bool known_adapter = (driver == 1 && mode == 4) || (driver == 7 && mode == 0);
    if (version > 2 || !known_adapter || image_size < 4) {
      summary.fault = "no picture header at byte " + std::to_string(offset);
      return summary;
    }
    if (summary.pictures == 0) {
      summary.driver = driver;
      summary.mode = mode;
    } else if (driver != summary.driver || mode != summary.mode) {
      summary.mixed_adapters = true;
    }
    summary.max_version = std::max(summary.max_version, version);
    if (h[1] != 0) ++summary.draw_only;
    ++summary.pictures;
    summary.image_bytes += image_size;
    offset += kPicHeaderSize + image_size;
  }
  // The offset passes file.size only when an image block runs past the end, for example a 100-byte
  // image whose header starts 50 bytes before the end.
  if (offset != file.size) {
    summary.fault = "the last image block is cut short";
    return summary;
  }
  summary.valid = summary.pictures > 0;
  return summary;
}
