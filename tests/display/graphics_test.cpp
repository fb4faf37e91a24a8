// Colour pictures through the terminal encoders, decoded back as a
// terminal would show them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "display/Braille.h"
#include "display/HalfBlocks.h"
#include "display/KittyGraphics.h"
#include "display/SixelGraphics.h"
#include "graphics_decoders.h"

namespace display {
namespace {

using flikka_graphics_test::CharTerminal;
using flikka_graphics_test::Colour;
using flikka_graphics_test::DecodeSixel;
using flikka_graphics_test::Image;
using flikka_graphics_test::KittyTerminal;

void Put(Picture& p, int x, int y, Rgb c) {
  std::uint8_t* px = p.pixels.data() + 3 * p.Index(x, y);
  px[0] = c.r;
  px[1] = c.g;
  px[2] = c.b;
}

// Stripes of `colours` different colours, each a multiple of 51 per
// channel (so the sixel registers' percentages hold them exactly) when
// there are few, else spread over every value (all different up to 1024);
// each stripe `run` pixels wide, as a drawn picture's runs of one colour
// are.
Picture Stripes(int width, int height, int colours, int run = 1) {
  Picture p = MakeRgbPicture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int n = (x / run + 3 * y) % colours;
      const Rgb c = colours <= 216 ? Rgb{static_cast<std::uint8_t>(n % 6 * 51),
                                         static_cast<std::uint8_t>(n / 6 % 6 * 51),
                                         static_cast<std::uint8_t>(n / 36 * 51)}
                                   : Rgb{static_cast<std::uint8_t>(n % 256),
                                         static_cast<std::uint8_t>(n / 256 * 60),
                                         static_cast<std::uint8_t>(n * 29)};
      Put(p, x, y, c);
    }
  }
  return p;
}

int Distance(const Colour& a, Rgb b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// Up to 256 colours go as a palette image of 1, 2, 4 or 8 bits a pixel,
// more as RGB; runs of a colour and single pixels alike, rows of a width
// that leaves bits over in their last byte.
TEST(ColourPicture, KittyFrameIsThePictureExactly) {
  struct Case {
    int colours, run;
  };
  for (const Case& c :
       {Case{1000, 1}, Case{257, 9}, Case{256, 9}, Case{256, 1}, Case{17, 11}, Case{16, 1},
        Case{5, 8}, Case{3, 13}, Case{2, 1}, Case{2, 40}, Case{1, 1}}) {
    SCOPED_TRACE(std::to_string(c.colours) + " colours, runs of " + std::to_string(c.run));
    const Picture p = Stripes(301, 77, c.colours, c.run);
    KittyState state;
    KittyTerminal terminal;
    terminal.Feed(KittyFrame(state, p, CellAt(17, 9, 8, 16)));
    ASSERT_EQ(terminal.errors, 0);
    ASSERT_EQ(terminal.images.size(), 1u);
    const Image& image = terminal.images.begin()->second;
    ASSERT_EQ(image.width, p.width);
    ASSERT_EQ(image.height, p.height);
    EXPECT_EQ(image.column * 8 + image.x_offset, 17);
    int wrong = 0;
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) wrong += Distance(image.At(x, y), p.ColourAt(x, y)) != 0;
    }
    EXPECT_EQ(wrong, 0);
  }
}

// Up to 256 colours each get a register of their own; beyond, colours are
// rounded to the cube, at most half a step (26) off. Every pixel is
// painted, the cut last band too.
TEST(ColourPicture, SixelFramePaintsEveryPixel) {
  struct Case {
    int colours, run, tolerance;
    const char* why;
  };
  for (const Case& c :
       {Case{7, 1, 0, "few colours, exact"}, Case{3, 9, 0, "runs of a colour, exact"},
        Case{216, 1, 0, "216, exact"}, Case{1000, 1, 26, "more than 256, rounded"},
        Case{257, 17, 26, "one more than 256 in runs, rounded"}}) {
    const Picture p = Stripes(203, 97, c.colours, c.run);
    Image image;
    ASSERT_TRUE(DecodeSixel(SixelFrame(p, 2, 3), image)) << c.why;
    ASSERT_EQ(image.width, p.width) << c.why;
    ASSERT_EQ(image.height, p.height) << c.why;
    int wrong = 0;
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) {
        wrong += image.At(x, y).r < 0 || Distance(image.At(x, y), p.ColourAt(x, y)) > c.tolerance;
      }
    }
    EXPECT_EQ(wrong, 0) << c.why;
  }
}

// A colour picture of exactly the terminal's dots: a dot is lit where the
// picture is not the background, and the cell takes its dots' colour.
TEST(ColourPicture, BrailleDotsAndColours) {
  const Rgb red{200, 0, 0};
  Picture p = MakeRgbPicture(4, 4);
  Put(p, 0, 0, red);
  Put(p, 3, 3, red);
  const CellGrid grid = RenderBraille(p, 2, 1, FillCells(2, 1, kBrailleCell));
  ASSERT_EQ(grid.cells.size(), 2u);
  EXPECT_EQ(grid.cells[0], 0x01) << "top-left dot";
  EXPECT_EQ(grid.cells[1], 0x80) << "bottom-right dot";
  EXPECT_EQ(grid.foreground[0], red);
  CharTerminal terminal(2, 1);
  const std::string out = DrawBrailleChanges(CellGrid{}, grid);
  terminal.Feed(out);
  EXPECT_EQ(terminal.Cell(0, 0), "\xe2\xa0\x81");
  EXPECT_NE(out.find(ColourSequence(red, kBlack)), std::string::npos);
  EXPECT_EQ(DrawBrailleChanges(grid, grid), "") << "nothing changed, nothing sent";
}

// Half blocks in colour: the upper half block in the upper dot's colour on
// the lower dot's colour, never the other way round.
TEST(ColourPicture, HalfBlocksCarryBothColours) {
  const Rgb top{10, 20, 30}, bottom{40, 50, 60};
  Picture p = MakeRgbPicture(1, 2);
  Put(p, 0, 0, top);
  Put(p, 0, 1, bottom);
  const BlockGrid grid = RenderBlocks(p, 1, 1, FillCells(1, 1, kHalfBlockCell));
  EXPECT_EQ(DrawBlockChanges(BlockGrid{}, grid),
            ColourSequence(top, bottom) + "\x1b[2J\x1b[1;1H\xe2\x96\x80");
}

// A picture whose pixels are fewer than its size says is drawn as nothing
// at all, never read past its end.
TEST(ColourPicture, APictureShortOfPixelsDrawsNothing) {
  Picture p = MakeRgbPicture(40, 30);
  p.pixels.resize(p.pixels.size() - 1);
  KittyState state;
  EXPECT_EQ(KittyFrame(state, p, {}), "");
  EXPECT_EQ(SixelFrame(p, 0, 0), "\x1b[1;1H");
  const CellGrid grid = RenderBraille(p, 20, 8, FillCells(20, 8, kBrailleCell));
  EXPECT_EQ(std::count(grid.cells.begin(), grid.cells.end(), 0), 160);
  const BlockGrid blocks = RenderBlocks(p, 40, 15, FillCells(40, 15, kHalfBlockCell));
  EXPECT_EQ(std::count(blocks.cells.begin(), blocks.cells.end(), 0), 600);
}

}  // namespace
}  // namespace display
