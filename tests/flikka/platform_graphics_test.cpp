// True-pixel and half-block pictures of the emulated screen: screen memory
// in, terminal bytes out, decoded back into pixels and compared with the
// screen.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "display/HalfBlocks.h"
#include "display/KittyGraphics.h"
#include "display/SixelGraphics.h"
#include "flikka/platform/ScreenDrawing.h"
#include "graphics_decoders.h"
#include "pic/AdapterGeometry.h"
#include "pic/Phosphor.h"
#include "pic/PixelScale.h"

using pic::AdapterGeometry;
using pic::kCgaGeometry;
using pic::kHerculesGeometry;
using pic::kMaxScreenMemory;
using pic::kUnlitColour;
using pic::LineOffset;
using pic::LitColour;
using pic::Phosphor;
using pic::PixelBitmap;
using pic::PixelPlacement;
using pic::PlacePixels;
using pic::Rgb;
using pic::ScaleBitmap;
using pic::ScreenBitmap;

namespace platform {
namespace {

using flikka_graphics_test::CharTerminal;
using flikka_graphics_test::Colour;
using flikka_graphics_test::DecodeSixel;
using flikka_graphics_test::Image;
using flikka_graphics_test::KittyTerminal;
using Memory = std::array<std::uint8_t, kMaxScreenMemory>;
using Bitmap = PixelBitmap;
using display::BlockGrid;
using display::CellAt;
using display::CellPosition;
using display::KittyState;

// The screen's pixels as the displays take them: black and the phosphor.
display::Picture AsPicture(PixelBitmap pixels, pic::Rgb lit) {
  return display::MakeTwoColourPicture(pixels.width, pixels.height, std::move(pixels.pixels),
                                       display::kBlack, {lit.r, lit.g, lit.b});
}

Colour ColourOf(Rgb rgb) {
  return {rgb.r, rgb.g, rgb.b};
}

void LightPixel(const AdapterGeometry& g, Memory& memory, int x, int y) {
  memory[LineOffset(g, y) + static_cast<std::size_t>(x / 8)] |=
      static_cast<std::uint8_t>(0x80u >> (x % 8));
}

// Screen contents that catch mixed-up banks, rows and bit order: an
// irregular pattern, thin lines and a filled block, drawn with the
// adapter's own block drawing.
Memory Drawn(const AdapterGeometry& g, unsigned seed) {
  Memory memory{};
  std::uint32_t state = seed;
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) {
      state = state * 1103515245u + 12345u;
      if ((state >> 16) % 7 == 0) LightPixel(g, memory, x, y);
    }
  }
  for (int x = 0; x < g.width; ++x) LightPixel(g, memory, x, g.height / 3);
  for (int y = 0; y < g.height; ++y) LightPixel(g, memory, g.width / 5, y);
  const int w = 40, h = 30;
  std::vector<std::uint8_t> block = {w - 1, 0, h - 1, 0};
  block.resize(4 + h * ((w + 7) / 8), 0xFF);
  DrawBlock(g, memory.data(), g.width - w, g.height - h, block.data(), block.size());
  return memory;
}

// Pixel (x, y) of the picture is source pixel (x * w / W, y * h / H).
void ExpectScaledScreen(const AdapterGeometry& g, const Memory& memory, const Image& image, Rgb lit,
                        const std::string& why) {
  int wrong = 0;
  for (int y = 0; y < image.height && wrong < 5; ++y) {
    for (int x = 0; x < image.width && wrong < 5; ++x) {
      const int sx = static_cast<int>(static_cast<long long>(x) * g.width / image.width);
      const int sy = static_cast<int>(static_cast<long long>(y) * g.height / image.height);
      const Colour want = ColourOf(PixelAt(g, memory.data(), sx, sy) ? lit : kUnlitColour);
      if (image.At(x, y) == want) continue;
      ++wrong;
      ADD_FAILURE() << why << ": pixel " << x << "," << y << " is " << image.At(x, y).r << ","
                    << image.At(x, y).g << "," << image.At(x, y).b;
    }
  }
}

// Both adapters filled a 4:3 monitor. Where the host has room, every
// emulated pixel becomes a block of the same whole size, as long as the
// shape stays close to 4:3; otherwise the picture is exactly 4:3.
TEST(PixelPlacement, KeepsTheMonitorShape) {
  struct Case {
    int source_width, source_height, area_width, area_height;
    PixelPlacement want;
    const char* why;
  };
  const Case kCases[] = {
      {640, 200, 1280, 1000, {0, 0, 1280, 1000}, "CGA in blocks of 2 x 5"},
      {640, 200, 1400, 1100, {60, 50, 1280, 1000}, "CGA blocks centred"},
      {640, 200, 1920, 1080, {320, 40, 1280, 1000}, "full HD: blocks still win"},
      {640, 200, 1000, 750, {0, 0, 1000, 750}, "no whole blocks fit: exact 4:3"},
      {640, 200, 1000, 600, {100, 0, 800, 600}, "4:3 centred across"},
      {640, 200, 480, 299, {41, 0, 398, 299}, "a small terminal: shrunk"},
      {720, 348, 1440, 1044, {0, 0, 1440, 1044}, "Hercules in blocks of 2 x 3"},
      {720, 348, 1440, 1043, {25, 0, 1390, 1043}, "one line short: exact 4:3"},
      {720, 348, 2600, 1500, {300, 0, 2000, 1500}, "blocks much smaller than the room"},
      {640, 200, 0, 100, {0, 0, 0, 0}, "no room"},
  };
  for (const Case& c : kCases) {
    const PixelPlacement p =
        PlacePixels(c.source_width, c.source_height, c.area_width, c.area_height);
    EXPECT_EQ(p.left, c.want.left) << c.why;
    EXPECT_EQ(p.top, c.want.top) << c.why;
    EXPECT_EQ(p.width, c.want.width) << c.why;
    EXPECT_EQ(p.height, c.want.height) << c.why;
  }
}

// Whatever the room, the picture fits, is centred and keeps 4:3 (whole
// blocks within 5 %, otherwise within a pixel).
TEST(PixelPlacement, FitsEveryArea) {
  for (const auto& [w, h] : {std::pair{640, 200}, std::pair{720, 348}}) {
    for (int aw = 50; aw <= 4000; aw += 37) {
      for (int ah = 50; ah <= 2500; ah += 41) {
        const PixelPlacement p = PlacePixels(w, h, aw, ah);
        ASSERT_LE(p.left + p.width, aw);
        ASSERT_LE(p.top + p.height, ah);
        ASSERT_LE(std::abs(2 * p.left + p.width - aw), 1);
        ASSERT_LE(std::abs(2 * p.top + p.height - ah), 1);
        const bool blocks = p.width % w == 0 && p.height % h == 0;
        const double shape = 3.0 * p.width / (4.0 * p.height);
        if (blocks) {
          ASSERT_NEAR(shape, 1.0, 0.05) << aw << "x" << ah;
        } else {
          ASSERT_LE(std::abs(3 * p.width - 4 * p.height), 4) << aw << "x" << ah;
          ASSERT_TRUE(p.width == aw || p.height == ah)
              << "not as large as fits: " << aw << "x" << ah;
        }
      }
    }
  }
}

// A CGA screen drawn on, cleared, and replayed from a held copy: every
// frame replaces the one before in place, and the terminal ends holding one
// image, which is then deleted.
TEST(KittyPicture, EveryFrameDecodesToTheScreen) {
  for (const AdapterGeometry* g : {&kCgaGeometry, &kHerculesGeometry}) {
    const Memory first = Drawn(*g, 1);
    const Memory second = Drawn(*g, 2);
    const Memory cleared{};
    const std::vector<std::pair<const Memory*, const char*>> frames = {
        {&first, "drawn"}, {&second, "drawn over"}, {&cleared, "cleared"}, {&first, "replayed"}};
    struct Area {
      int width, height, cell_width, cell_height;
    };
    for (const Area area : {Area{1440, 1080, 9, 18}, Area{801, 469, 7, 15}}) {
      KittyState state;
      KittyTerminal terminal;
      const Rgb lit = LitColour(Phosphor::kAmber);
      for (const auto& [memory, why] : frames) {
        const Bitmap screen = ScreenBitmap(*g, memory->data());
        const PixelPlacement p = PlacePixels(g->width, g->height, area.width, area.height);
        const CellPosition at = CellAt(p.left, p.top, area.cell_width, area.cell_height);
        terminal.Feed(
            display::KittyFrame(state, AsPicture(ScaleBitmap(screen, p.width, p.height), lit), at));
        ASSERT_EQ(terminal.errors, 0) << why;
        ASSERT_EQ(terminal.images.size(), 1u) << why;
        const Image& image = terminal.images.begin()->second;
        EXPECT_EQ(image.column * area.cell_width + image.x_offset, p.left) << why;
        EXPECT_EQ(image.row * area.cell_height + image.y_offset, p.top) << why;
        ASSERT_EQ(image.width, p.width) << why;
        ASSERT_EQ(image.height, p.height) << why;
        ExpectScaledScreen(*g, *memory, image, lit, why);
      }
      terminal.Feed(display::KittyClear(state));
      EXPECT_TRUE(terminal.images.empty());
      EXPECT_EQ(terminal.errors, 0);
    }
  }
}

TEST(KittyPicture, Base64) {
  struct Case {
    std::string in, out;
  };
  const Case kCases[] = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xff\x00\xfe", 3), "/wD+"}};
  for (const Case& c : kCases) EXPECT_EQ(display::Base64(c.in), c.out) << c.in;
}

// Every pixel is painted (unlit ones black, none left transparent), bands
// of six rows line up, and the picture is the screen scaled.
TEST(SixelPicture, EveryFrameDecodesToTheScreen) {
  for (const AdapterGeometry* g : {&kCgaGeometry, &kHerculesGeometry}) {
    for (const Memory& memory : {Drawn(*g, 3), Memory{}}) {
      // 497 rows: the last band is cut short.
      const PixelPlacement p = PlacePixels(g->width, g->height, 800, 497);
      const Rgb lit = LitColour(Phosphor::kGreen);
      const Bitmap picture = ScaleBitmap(ScreenBitmap(*g, memory.data()), p.width, p.height);
      Image image;
      ASSERT_TRUE(DecodeSixel(display::SixelFrame(AsPicture(picture, lit), 5, 2), image));
      EXPECT_EQ(image.column, 5);
      EXPECT_EQ(image.row, 2);
      ASSERT_EQ(image.width, p.width);
      ASSERT_EQ(image.height, p.height);
      // The colour registers' percentages hold the phosphor colours exactly.
      ExpectScaledScreen(*g, memory, image, lit, "sixel");
    }
  }
}

// The dot under each half cell is lit when any pixel it covers is, and
// only changed cells are written again.
TEST(HalfBlockPicture, TerminalShowsTheScreen) {
  const char* kGlyphs[4] = {" ", "\xe2\x96\x80", "\xe2\x96\x84", "\xe2\x96\x88"};
  for (const AdapterGeometry* g : {&kCgaGeometry, &kHerculesGeometry}) {
    for (const auto& [columns, rows] :
         {std::pair{80, 24}, std::pair{203, 61}, std::pair{1000, 300}}) {
      CharTerminal terminal(columns, rows);
      BlockGrid shown;
      const Memory first = Drawn(*g, 4);
      const Memory second = Drawn(*g, 5);
      for (const Memory* memory : {&first, &second, &first}) {
        const BlockGrid wanted = display::RenderBlocks(
            AsPicture(ScreenBitmap(*g, memory->data()), {255, 255, 255}), columns, rows,
            display::FitCells(columns, rows, display::kHalfBlockCell, 4, 3));
        terminal.Feed(display::DrawBlockChanges(shown, wanted));
        shown = wanted;
        const int dot_width = std::min(columns, rows * 8 / 3);
        const int dot_height = std::min(rows * 2, (dot_width * 3 + 2) / 4);
        const int left = (columns - dot_width) / 2;
        const int top = (rows - (dot_height + 1) / 2) / 2;
        int wrong = 0;
        for (int dy = 0; dy < dot_height && wrong < 5; ++dy) {
          for (int dx = 0; dx < dot_width && wrong < 5; ++dx) {
            const int x0 = dx * g->width / dot_width, y0 = dy * g->height / dot_height;
            const int x1 = std::max(x0 + 1, (dx + 1) * g->width / dot_width);
            const int y1 = std::max(y0 + 1, (dy + 1) * g->height / dot_height);
            bool lit = false;
            for (int y = y0; y < y1; ++y) {
              for (int x = x0; x < x1; ++x) lit = lit || PixelAt(*g, memory->data(), x, y);
            }
            const std::string& cell = terminal.Cell(left + dx, top + dy / 2);
            int bits = 0;
            while (bits < 4 && cell != kGlyphs[bits]) ++bits;
            ASSERT_LT(bits, 4) << "not a block: " << cell;
            if (((bits >> (dy % 2)) & 1) != lit) {
              ++wrong;
              ADD_FAILURE() << columns << "x" << rows << " dot " << dx << "," << dy;
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace platform
