// How picmake turns light into lit and dark pixels, and how it scales a
// picture to the screen: shares of light are kept through dithering and
// resampling; two-level pictures pass as they are.

#include <gtest/gtest.h>

#include <cmath>

#include "picmake/Dither.h"
#include "picmake/Fit.h"
#include "picmake/LightImage.h"

using pic::Bitmap;
using pic::PixelAspect;

namespace {

LightImage Flat(std::size_t width, std::size_t height, std::uint16_t light) {
  return {width, height, std::vector<std::uint16_t>(width * height, light)};
}

bool Lit(const Bitmap& bitmap, std::size_t x, std::size_t y) {
  return (bitmap.rows[y * ((bitmap.width + 7) / 8) + x / 8] >> (7 - x % 8)) & 1;
}

double LitShare(const Bitmap& bitmap) {
  std::size_t lit = 0;
  for (std::size_t y = 0; y < bitmap.height; ++y)
    for (std::size_t x = 0; x < bitmap.width; ++x) lit += Lit(bitmap, x, y);
  return static_cast<double>(lit) / (bitmap.width * bitmap.height);
}

// A flat grey lights the share of pixels that gives its light: sRGB 128 is
// about 22% of full light, not half.
TEST(PicmakeDither, FlatGreysLightTheShareOfTheirLight) {
  for (Dither dither : {Dither::kOrdered, Dither::kFloydSteinberg}) {
    for (int grey : {0, 1, 30, 64, 128, 188, 230, 255}) {
      SCOPED_TRACE("grey " + std::to_string(grey) +
                   (dither == Dither::kOrdered ? ", ordered" : ", Floyd-Steinberg"));
      std::uint16_t light = LightOfSrgb8(static_cast<std::uint8_t>(grey));
      Bitmap bitmap = MakeTwoLevels(Flat(64, 64, light), {dither, 128, false});
      EXPECT_NEAR(LitShare(bitmap), light / 65535.0, 1.0 / 64);
      Bitmap inverted = MakeTwoLevels(Flat(64, 64, light), {dither, 128, true});
      EXPECT_NEAR(LitShare(inverted), 1 - LitShare(bitmap), 1e-9);
    }
  }
}

// Ordered dithering spreads a share evenly: every 8x8 tile holds the same
// count, and a quarter light lights no two neighbours in a row.
TEST(PicmakeDither, OrderedPatternIsEven) {
  Bitmap bitmap = MakeTwoLevels(Flat(64, 16, 65535 / 4 + 1), {Dither::kOrdered, 128, false});
  for (std::size_t ty = 0; ty < 16; ty += 8) {
    for (std::size_t tx = 0; tx < 64; tx += 8) {
      int lit = 0;
      for (std::size_t y = ty; y < ty + 8; ++y)
        for (std::size_t x = tx; x < tx + 8; ++x) lit += Lit(bitmap, x, y);
      EXPECT_EQ(lit, 16);
    }
  }
  for (std::size_t y = 0; y < 16; ++y)
    for (std::size_t x = 0; x + 1 < 64; ++x)
      EXPECT_FALSE(Lit(bitmap, x, y) && Lit(bitmap, x + 1, y));
}

// Without dithering, a ramp of every sRGB grey lights exactly the greys from
// the threshold up, whatever the threshold.
TEST(PicmakeDither, ThresholdLightsTheGreysFromItUp) {
  LightImage ramp{256, 1, {}};
  for (int g = 0; g < 256; ++g) ramp.light.push_back(LightOfSrgb8(static_cast<std::uint8_t>(g)));
  for (int threshold : {0, 1, 2, 100, 128, 254, 255}) {
    SCOPED_TRACE(threshold);
    Bitmap bitmap = MakeTwoLevels(ramp, {Dither::kNone, threshold, false});
    for (int g = 0; g < 256; ++g) ASSERT_EQ(Lit(bitmap, g, 0), g >= threshold) << "grey " << g;
  }
}

TEST(PicmakeDither, TwoLevelPicturesPassAsTheyAre) {
  // A pattern in a dark and a light grey, and the same in black and white.
  for (auto [dark, light] : {std::pair<std::uint16_t, std::uint16_t>{0, 65535}, {100, 900}}) {
    LightImage picture{11, 3, {}};
    for (int i = 0; i < 33; ++i) picture.light.push_back(i % 3 == 0 ? light : dark);
    ASSERT_TRUE(HasTwoLevels(picture));
    for (bool invert : {false, true}) {
      Bitmap bitmap = TakeTwoLevels(picture, invert);
      for (int i = 0; i < 33; ++i) EXPECT_EQ(Lit(bitmap, i % 11, i / 11), (i % 3 == 0) != invert);
    }
  }
  // One level: lit when at least half light.
  EXPECT_EQ(LitShare(TakeTwoLevels(Flat(9, 2, 65535), false)), 1.0);
  EXPECT_EQ(LitShare(TakeTwoLevels(Flat(9, 2, 32767), false)), 0.0);
  EXPECT_EQ(LitShare(TakeTwoLevels(Flat(9, 2, 0), true)), 1.0);
  LightImage three{3, 1, {0, 1, 2}};
  EXPECT_FALSE(HasTwoLevels(three));
}

TEST(PicmakeFit, KeepsProportionsAsTheMonitorShowsThem) {
  double cga = PixelAspect(640, 200);
  double hercules = PixelAspect(720, 348);
  EXPECT_DOUBLE_EQ(cga, 2.4);
  EXPECT_NEAR(hercules, 1.55, 0.002);
  struct Case {
    std::size_t width, height;
    PixelBox box;
    double aspect;
    PixelBox expected;
  } cases[] = {
      {4000, 3000, {720, 348}, hercules, {720, 348}},  // a 4:3 photo fills a 4:3 screen
      {4000, 3000, {640, 200}, cga, {640, 200}},
      {1000, 1000, {720, 348}, hercules, {540, 348}},  // a square is as wide as tall
      {1000, 1000, {640, 200}, cga, {480, 200}},
      {1600, 400, {640, 200}, cga, {640, 67}},      // wide: full width
      {10, 10, {700, 100}, hercules, {155, 100}},   // small ones grow
      {100000, 1, {720, 348}, hercules, {720, 1}},  // never below one pixel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    PixelBox size = FitSize(c.width, c.height, c.box, c.aspect);
    EXPECT_EQ(size.width, c.expected.width);
    EXPECT_EQ(size.height, c.expected.height);
  }
}

// Resampling works on light: a fine black and white check scaled down gives
// half light (not the sRGB middle grey of a filter on encoded values), and
// dithered it lights half the pixels.
TEST(PicmakeFit, ResamplingKeepsTheLight) {
  LightImage check{400, 300, {}};
  for (std::size_t y = 0; y < 300; ++y)
    for (std::size_t x = 0; x < 400; ++x) check.light.push_back((x + y) % 2 ? 65535 : 0);
  LightImage small;
  ASSERT_TRUE(Resample(check, {73, 41}, small));
  ASSERT_EQ(small.width, 73u);
  ASSERT_EQ(small.height, 41u);
  for (std::uint16_t value : small.light)
    ASSERT_NEAR(value, 32768, 2000);  // an encoded-value filter gives ~14000
  EXPECT_NEAR(LitShare(MakeTwoLevels(small, {Dither::kFloydSteinberg, 128, false})), 0.5, 0.01);
  // Growing keeps a flat picture flat, and the same size is no change.
  LightImage grown;
  ASSERT_TRUE(Resample(Flat(3, 2, 1234), {17, 9}, grown));
  for (std::uint16_t value : grown.light) EXPECT_EQ(value, 1234);
  LightImage same;
  ASSERT_TRUE(Resample(check, {400, 300}, same));
  EXPECT_EQ(same.light, check.light);
}

}  // namespace
