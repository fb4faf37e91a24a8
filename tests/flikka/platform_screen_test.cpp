// The emulated adapters' screen memory and DrawImageBlock's copy mode.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "flikka/platform/ScreenDrawing.h"
#include "flikka/platform/ScreenDump.h"

using pic::AdapterGeometry;
using pic::kCgaGeometry;
using pic::kHerculesGeometry;
using pic::kMaxScreenMemory;

namespace platform {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Memory = std::array<std::uint8_t, kMaxScreenMemory>;

// A stored image block; row r is `rows[r]`, '#' lit, anything else dark.
Bytes Block(const std::vector<std::string>& rows) {
  const std::size_t width = rows[0].size();
  Bytes block{static_cast<std::uint8_t>((width - 1) & 0xFF),
              static_cast<std::uint8_t>((width - 1) >> 8),
              static_cast<std::uint8_t>((rows.size() - 1) & 0xFF),
              static_cast<std::uint8_t>((rows.size() - 1) >> 8)};
  for (const std::string& row : rows) {
    for (std::size_t b = 0; b < (width + 7) / 8; ++b) {
      std::uint8_t byte = 0;
      for (std::size_t i = 0; i < 8 && b * 8 + i < width; ++i) {
        if (row[b * 8 + i] == '#') byte |= static_cast<std::uint8_t>(0x80 >> i);
      }
      block.push_back(byte);
    }
  }
  return block;
}

// A filled block of any size, without building row strings.
Bytes SolidBlock(int width, int height) {
  Bytes block(4 + static_cast<std::size_t>(height) * ((width + 7) / 8), 0xFF);
  block[0] = static_cast<std::uint8_t>((width - 1) & 0xFF);
  block[1] = static_cast<std::uint8_t>((width - 1) >> 8);
  block[2] = static_cast<std::uint8_t>((height - 1) & 0xFF);
  block[3] = static_cast<std::uint8_t>((height - 1) >> 8);
  return block;
}

int LitBytes(const Memory& memory) {
  int n = 0;
  for (std::uint8_t b : memory) n += b != 0;
  return n;
}

// The interleaved layouts are what the engine copies raw between buffers and
// the screen, so a wrong bank or line length would scramble every replay.
TEST(ScreenLayout, OnePixelLandsInItsBankAndLine) {
  struct Case {
    const AdapterGeometry* g;
    int x, y;
    std::size_t offset;
    std::uint8_t bit;
    const char* why;
  };
  const Case kCases[] = {
      {&kCgaGeometry, 0, 0, 0, 0x80, "first pixel is the top bit of byte 0"},
      {&kCgaGeometry, 7, 0, 0, 0x01, "eighth pixel is the low bit"},
      {&kCgaGeometry, 0, 1, 8192, 0x80, "odd lines are in the bank at 2000h"},
      {&kCgaGeometry, 8, 2, 81, 0x80, "line 2 is the second of bank 0, 80 bytes on"},
      {&kCgaGeometry, 639, 199, 8192 + 99 * 80 + 79, 0x01, "last pixel"},
      {&kHerculesGeometry, 0, 1, 8192, 0x80, "four banks: line 1 in bank 1"},
      {&kHerculesGeometry, 0, 3, 3 * 8192, 0x80, "line 3 in bank 3"},
      {&kHerculesGeometry, 0, 4, 90, 0x80, "line 4 is the second of bank 0, 90 bytes on"},
      {&kHerculesGeometry, 719, 347, 3 * 8192 + 86 * 90 + 89, 0x01, "last pixel"},
  };
  for (const Case& c : kCases) {
    Memory memory{};
    const Bytes pixel = Block({"#"});
    ASSERT_TRUE(DrawBlock(*c.g, memory.data(), c.x, c.y, pixel.data(), pixel.size())) << c.why;
    EXPECT_EQ(memory[c.offset], c.bit) << c.why;
    EXPECT_EQ(LitBytes(memory), 1) << c.why;
    EXPECT_TRUE(PixelAt(*c.g, memory.data(), c.x, c.y)) << c.why;
  }
}

TEST(DrawImageBlock, ClipsAndRefusesAtTheEdges) {
  struct Case {
    int width, height, x, y;
    bool drawn;
    int lit_lines;  // scan lines that end up lit
    const char* why;
  };
  const Case kCases[] = {
      {8, 4, 0, 0, true, 4, "inside"},
      {16, 2, 624, 10, true, 2, "right edge touches the last column"},
      {16, 2, 625, 10, false, 0, "one pixel past the right edge: not drawn at all"},
      {8, 2, -1, 10, false, 0, "negative x"},
      {8, 2, 10, -1, false, 0, "negative y"},
      {8, 20, 0, 190, true, 10, "cut at the bottom: only lines 190-199"},
      {8, 2, 0, 199, true, 1, "starts on the last line"},
      {8, 2, 0, 200, false, 0, "starts below the screen"},
      {641, 1, 0, 0, false, 0, "wider than the screen"},
      {65536, 1, 0, 0, false, 0, "largest width the size word can hold"},
  };
  for (const Case& c : kCases) {
    Memory memory{};
    const Bytes block = SolidBlock(c.width, c.height);
    EXPECT_EQ(DrawBlock(kCgaGeometry, memory.data(), c.x, c.y, block.data(), block.size()), c.drawn)
        << c.why;
    int lit_lines = 0;
    for (int y = 0; y < kCgaGeometry.height; ++y) {
      bool lit = false;
      for (int x = 0; x < kCgaGeometry.width; ++x)
        lit |= PixelAt(kCgaGeometry, memory.data(), x, y);
      lit_lines += lit;
    }
    EXPECT_EQ(lit_lines, c.lit_lines) << c.why;
    // The 192 bytes behind each CGA bank belong to no scan line.
    for (std::size_t i = 8000; i < 8192; ++i) ASSERT_EQ(memory[i], 0) << c.why;
  }
}

// Copy mode replaces exactly `width` pixels per row: dark block pixels clear
// lit screen pixels, and the padding bits of a row's last byte touch nothing.
TEST(DrawImageBlock, ReplacesExactlyTheBlockPixels) {
  Memory memory;
  memory.fill(0xFF);
  const Bytes block = Block({"#.#", "..."});
  // The padding bits of the stored rows are set on purpose.
  Bytes padded = block;
  padded[4] |= 0x1F;
  padded[5] |= 0x1F;
  ASSERT_TRUE(DrawBlock(kCgaGeometry, memory.data(), 5, 1, padded.data(), padded.size()));
  const AdapterGeometry& g = kCgaGeometry;
  const bool row1[] = {true, true, true, false, true, true};  // pixels 3-8
  for (int i = 0; i < 6; ++i) EXPECT_EQ(PixelAt(g, memory.data(), 3 + i, 1), row1[i]) << i;
  for (int x = 5; x < 8; ++x) EXPECT_FALSE(PixelAt(g, memory.data(), x, 2)) << x;
  EXPECT_TRUE(PixelAt(g, memory.data(), 4, 2));
  EXPECT_TRUE(PixelAt(g, memory.data(), 8, 2));
  EXPECT_TRUE(PixelAt(g, memory.data(), 5, 0));
  EXPECT_TRUE(PixelAt(g, memory.data(), 5, 3));
}

// The block comes straight from the file; it is checked against its own size
// words before a byte is read. (Under AddressSanitizer an over-read of the
// exactly sized vector would stop the test.)
TEST(DrawImageBlock, NeverReadsPastAShortBlock) {
  struct Case {
    std::size_t cut;
    const char* why;
  };
  const Case kCases[] = {
      {1, "last row one byte short"},
      {2 * 2, "last two rows missing"},
  };
  const Bytes whole = SolidBlock(16, 8);
  for (const Case& c : kCases) {
    Memory memory{};
    const Bytes shortened(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(c.cut));
    EXPECT_FALSE(DrawBlock(kCgaGeometry, memory.data(), 0, 0, shortened.data(), shortened.size()))
        << c.why;
    EXPECT_EQ(LitBytes(memory), 0) << c.why;
  }
  for (std::size_t size = 0; size < 4; ++size) {
    Memory memory{};
    const Bytes stub(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_FALSE(DrawBlock(kCgaGeometry, memory.data(), 0, 0, stub.data(), stub.size())) << size;
  }
  // Bytes behind the rows are allowed and ignored.
  Memory memory{};
  Bytes longer = whole;
  longer.push_back(0xFF);
  EXPECT_TRUE(DrawBlock(kCgaGeometry, memory.data(), 0, 0, longer.data(), longer.size()));
}

TEST(ScreenDump, PbmPutsTheBanksBackInLineOrder) {
  Memory memory{};
  const Bytes dot = Block({"#"});
  DrawBlock(kHerculesGeometry, memory.data(), 9, 1, dot.data(), dot.size());
  DrawBlock(kHerculesGeometry, memory.data(), 0, 347, dot.data(), dot.size());
  const std::string image = PbmImage(kHerculesGeometry, memory.data());
  const std::string header = "P4\n720 348\n";
  ASSERT_EQ(image.size(), header.size() + 348 * 90);
  EXPECT_EQ(image.substr(0, header.size()), header);
  std::string rows = image.substr(header.size());
  EXPECT_EQ(static_cast<std::uint8_t>(rows[90 + 1]), 0x40);    // line 1, pixel 9
  EXPECT_EQ(static_cast<std::uint8_t>(rows[347 * 90]), 0x80);  // last line, pixel 0
  rows[90 + 1] = 0;
  rows[347 * 90] = 0;
  EXPECT_EQ(rows.find_first_not_of('\0'), std::string::npos);
}

}  // namespace
}  // namespace platform
