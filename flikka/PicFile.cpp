#include "flikka/PicFile.h"

#include "common/Stops.h"
#include "flikka/Options.h"

namespace {

constexpr std::uint8_t kPicFaultExit = 2;

std::uint16_t GetU16Le(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::int16_t GetI16Le(const std::uint8_t* bytes) {
  return static_cast<std::int16_t>(GetU16Le(bytes));
}

std::size_t ReadBytes(RecordFile& file, std::uint8_t* dest, std::size_t count) {
  std::size_t got = ReadRecords(file, dest, count);
  CheckIo();
  return got;
}

// ImageSize is only a length; the size words inside the block say how many
// rows it holds. A block shorter than its rows would make the drawing read
// past it.
bool BlockHoldsItsRows(const std::uint8_t* block, std::size_t block_size) {
  if (block_size < kImageBlockPrefixSize) return false;
  std::size_t width = std::size_t{GetU16Le(block)} + 1;
  std::size_t height = std::size_t{GetU16Le(block + 2)} + 1;
  return ImageBlockSize(width, height) <= block_size;
}

}  // namespace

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

int PeekFirstDriver(RecordFile& file) {
  std::uint8_t bytes[kPicHeaderSize];
  std::size_t got = ReadBytes(file, bytes, kPicHeaderSize);
  SeekRecord(file, 0);
  CheckIo();
  if (got < kPicHeaderSize) return -1;
  return DecodePicHeader(bytes).driver;
}

bool AtEndOfPics(RecordFile& file) {
  bool at_end = RecordPosition(file) >= RecordFileSize(file);
  CheckIo();
  return at_end;
}

PicHeader ReadPicHeader(RecordFile& file, int driver, int mode) {
  std::uint8_t bytes[kPicHeaderSize];
  if (ReadBytes(file, bytes, kPicHeaderSize) < kPicHeaderSize) {
    QuitWithMessage(kPicFaultExit, "Illegal size record in file");
  }
  PicHeader header = DecodePicHeader(bytes);
  if (header.version > kHighestPicVersion) {
    QuitWithMessage(kPicFaultExit, "Illegal pic file version");
  }
  if (header.driver != driver || header.mode != mode) {
    QuitWithMessage(kPicFaultExit, "Incompatible graphics mode in file");
  }
  return header;
}

void ReadImageBlock(RecordFile& file, const PicHeader& header, std::uint8_t* buffer,
                    std::size_t buffer_size) {
  // A block larger than the screen buffer is refused before anything is read
  // into the buffer.
  if (header.image_size > buffer_size) {
    QuitWithMessage(kPicFaultExit, "Illegal pic size in file");
  }
  if (ReadBytes(file, buffer, header.image_size) < header.image_size ||
      !BlockHoldsItsRows(buffer, header.image_size)) {
    QuitWithMessage(kPicFaultExit, "Illegal pic size in file");
  }
}
