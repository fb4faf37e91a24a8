#pragma once

#include <cstddef>
#include <cstdint>

#include "common/RecordFile.h"

// PIC screen files: pictures back to back up to the end of the file, no file
// header or trailer. Each picture is a 12-byte header and an image block:
//
//   0  Version     u8   0, 1 and 2 are read alike
//   1  DrawOnly    u8   0: the drawn screen is one screen of the show;
//                       else the next picture is drawn over it
//   2  Driver      i16  graphics driver the picture was made for (1 CGA, 7 Hercules)
//   4  Mode        i16  graphics mode (4 CGA, 0 Hercules)
//   6  ImageSize   u16  bytes in the image block that follows
//   8  X           i16  left edge on the screen
//  10  Y           i16  top edge on the screen
//
// The image block is the graphics library's stored image for a 1-bit mode:
// width-1 (u16), height-1 (u16), then height rows of (width+7)/8 bytes, most
// significant bit leftmost, 1 = lit. All integers are little-endian.

constexpr std::size_t kPicHeaderSize = 12;
constexpr std::uint8_t kHighestPicVersion = 2;
constexpr std::size_t kImageBlockPrefixSize = 4;

// A screen buffer holds one raw copy of the adapter's screen memory, and an
// image block is read into one before it is drawn. CGA keeps even scan lines
// at 0000h and odd ones at 2000h, so its buffer takes the whole 16 KB: the
// first 8000 bytes alone would replay only the even lines of each screen.
constexpr std::size_t kCgaBufferSize = 16384;
constexpr std::size_t kHerculesBufferSize = 32500;

struct PicHeader {
  std::uint8_t version = 0;
  std::uint8_t draw_only = 0;
  std::int16_t driver = 0;
  std::int16_t mode = 0;
  std::uint16_t image_size = 0;
  std::int16_t x = 0;
  std::int16_t y = 0;
};

// Bytes an image block of that many pixels needs, size words included.
constexpr std::size_t ImageBlockSize(std::size_t width, std::size_t height) {
  return kImageBlockPrefixSize + height * ((width + 7) / 8);
}

PicHeader DecodePicHeader(const std::uint8_t* bytes);

// The reading steps of the slide show. Faults in the file end the program
// through QuitWithMessage with exit code 2; read failures through the I/O
// error stop.

// The driver named by the file's first header, -1 when there is no complete
// header. Leaves the file at its start.
int PeekFirstDriver(RecordFile& file);
// True when no picture begins at the read position.
bool AtEndOfPics(RecordFile& file);
// Reads the next header and checks its version and its adapter.
PicHeader ReadPicHeader(RecordFile& file, int driver, int mode);
// Reads the header's image block into `buffer` (of `buffer_size` bytes) and
// checks that the block is whole and holds the rows its size words describe.
void ReadImageBlock(RecordFile& file, const PicHeader& header, std::uint8_t* buffer,
                    std::size_t buffer_size);
