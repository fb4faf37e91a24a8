// picmake's picture readers and the way light becomes two levels: every PNG
// form, JPEG, GIF, BMP and the six netpbm forms decode to the light they
// should give; bad files are refused with a reason; dithering and scaling
// keep the share of light.

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "tests/picmake/picture_support.h"
// (the implementation of stb_image_write lives in this test binary)

#include <zlib.h>

#include <algorithm>
#include <cstdlib>

#include "picmake/Dither.h"
#include "picmake/Fit.h"
#include "picmake/ImageReader.h"
#include "tests/support/Files.h"
#include "tests/support/Run.h"
#include "tests/support/TempDir.h"

namespace {

using picture_test::Bytes;
using picture_test::ExpectedLight;

LightImage Decode(const Bytes& data) {
  LightImage image;
  std::string error;
  EXPECT_TRUE(DecodeImage(data, kMaxImagePixels, image, error)) << error;
  return image;
}

std::string RefusalOf(const Bytes& data) {
  LightImage image;
  std::string error;
  EXPECT_FALSE(DecodeImage(data, kMaxImagePixels, image, error))
      << "decoded as " << image.width << "x" << image.height;
  return error;
}

// Every pixel within `tolerance` (0..1) of the light the test expects.
void ExpectLight(const LightImage& image, int width, int height,
                 const std::function<double(int, int)>& expected, double tolerance) {
  ASSERT_EQ(image.width, static_cast<std::size_t>(width));
  ASSERT_EQ(image.height, static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double got = image.light[y * width + x] / 65535.0;
      ASSERT_NEAR(got, expected(x, y), tolerance) << "pixel " << x << "," << y;
    }
  }
}

unsigned Pattern(int x, int y, int channel, int bit_depth) {
  unsigned max = (1u << bit_depth) - 1;
  return static_cast<unsigned>((x * 7 + y * 13 + channel * 5) * 2654435761u >> 7) % (max + 1);
}

TEST(PicmakeReadPng, EveryColourTypeAndBitDepthGivesItsLight) {
  struct Form {
    int color_type;
    std::vector<int> depths;
  } forms[] = {
      {PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}}, {PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}},
      {PNG_COLOR_TYPE_RGB, {8, 16}},           {PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}},
      {PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}},
  };
  for (const Form& form : forms) {
    for (int depth : form.depths) {
      for (bool interlaced : {false, true}) {
        SCOPED_TRACE("colour type " + std::to_string(form.color_type) + ", " +
                     std::to_string(depth) + " bits" + (interlaced ? ", interlaced" : ""));
        picture_test::PngPicture picture;
        picture.color_type = form.color_type;
        picture.bit_depth = depth;
        picture.interlaced = interlaced;
        int channels = picture_test::ChannelsOf(form.color_type);
        picture.samples = [&](int x, int y) {
          std::vector<unsigned> samples;
          for (int c = 0; c < channels; ++c) samples.push_back(Pattern(x, y, c, depth));
          return samples;
        };
        double max = (1 << depth) - 1;
        std::function<double(int, int)> expected = [&](int x, int y) {
          auto s = [&](int c) { return static_cast<double>(Pattern(x, y, c, depth)); };
          switch (form.color_type) {
            case PNG_COLOR_TYPE_GRAY:
              return ExpectedLight(s(0), s(0), s(0), max);
            case PNG_COLOR_TYPE_GRAY_ALPHA:
              return ExpectedLight(s(0), s(0), s(0), max, s(1) / max);
            case PNG_COLOR_TYPE_RGB:
              return ExpectedLight(s(0), s(1), s(2), max);
            case PNG_COLOR_TYPE_RGB_ALPHA:
              return ExpectedLight(s(0), s(1), s(2), max, s(3) / max);
          }
          // Palette: entry i is a colour of its own, half of them part transparent.
          int i = static_cast<int>(s(0));
          double alpha = i % 2 ? (255 - i * 3 % 256) / 255.0 : 1.0;
          return ExpectedLight(i * 37 % 256, i * 91 % 256, i * 53 % 256, 255, alpha);
        };
        if (form.color_type == PNG_COLOR_TYPE_PALETTE) {
          for (int i = 0; i <= max; ++i) {
            picture.palette.push_back({static_cast<png_byte>(i * 37 % 256),
                                       static_cast<png_byte>(i * 91 % 256),
                                       static_cast<png_byte>(i * 53 % 256)});
            picture.palette_alpha.push_back(
                static_cast<std::uint8_t>(i % 2 ? 255 - i * 3 % 256 : 255));
          }
        }
        ExpectLight(Decode(picture_test::MakePng(picture)), picture.width, picture.height,
                    // libpng linearises 16-bit samples by the 2.2 power, which
                    // strays up to 1% of full light from the exact sRGB curve.
                    expected, depth == 16 ? 0.01 : 0.0001);
      }
    }
  }
}

TEST(PicmakeReadPng, AGreyTransparentValueIsDark) {
  picture_test::PngPicture picture;
  picture.transparent = 200;
  picture.samples = [](int x, int) { return std::vector<unsigned>{x % 2 ? 200u : 255u}; };
  ExpectLight(
      Decode(picture_test::MakePng(picture)), picture.width, picture.height,
      [](int x, int) { return x % 2 ? 0.0 : 1.0; }, 0.0);
}

// Four flat patches of 16x16: black, white, a grey and a colour, whose
// middles a JPEG keeps close to their light.
TEST(PicmakeReadOthers, JpegAndBmpGiveTheirLight) {
  const std::uint8_t colours[4][3] = {{0, 0, 0}, {255, 255, 255}, {128, 128, 128}, {200, 60, 30}};
  auto patch = [](int x, int y) { return (y / 16) * 2 + x / 16; };
  for (int channels : {1, 3}) {
    SCOPED_TRACE(std::to_string(channels) + " channels");
    Bytes samples;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        const std::uint8_t* colour = colours[patch(x, y)];
        if (channels == 1) {
          samples.push_back(colour[0]);
        } else {
          samples.insert(samples.end(), colour, colour + 3);
        }
      }
    }
    auto expected = [&](int x, int y) {
      const std::uint8_t* c = colours[patch(x, y)];
      return channels == 1 ? ExpectedLight(c[0], c[0], c[0], 255)
                           : ExpectedLight(c[0], c[1], c[2], 255);
    };
    ExpectLight(Decode(picture_test::MakeBmp(32, 32, channels, samples)), 32, 32, expected, 0.0001);
    LightImage jpeg = Decode(picture_test::MakeJpeg(32, 32, channels, samples));
    ASSERT_EQ(jpeg.width, 32u);
    for (int y : {4, 11, 20, 27}) {
      for (int x : {4, 11, 20, 27}) {
        EXPECT_NEAR(jpeg.light[y * 32 + x] / 65535.0, expected(x, y), 0.02) << x << "," << y;
      }
    }
  }
}

// A two-frame GIF whose first frame covers only part of the screen and has
// a transparent colour: the first frame alone is read, its holes dark.
TEST(PicmakeReadOthers, GifGivesItsFirstFrame) {
  std::vector<GifColorType> colours = {{0, 0, 0}, {255, 255, 255}, {128, 128, 128}, {255, 0, 0}};
  picture_test::GifFrame first{2, 1, 4, 3, {}, 3};
  for (int i = 0; i < 12; ++i) first.indexes.push_back(static_cast<std::uint8_t>(i % 4));
  picture_test::GifFrame second{0, 0, 8, 6, Bytes(48, 1), NO_TRANSPARENT_COLOR};
  Bytes gif = picture_test::MakeGif(8, 6, colours, {first, second});
  ExpectLight(
      Decode(gif), 8, 6,
      [&](int x, int y) {
        if (x < 2 || x >= 6 || y < 1 || y >= 4) return 0.0;
        int index = ((y - 1) * 4 + (x - 2)) % 4;
        if (index == 3) return 0.0;
        const GifColorType& c = colours[index];
        return ExpectedLight(c.Red, c.Green, c.Blue, 255);
      },
      0.0001);
}

Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// The same 3x2 picture in every netpbm form and sample size.
TEST(PicmakeReadNetpbm, EveryFormGivesTheSameLight) {
  // Greys 0, 51, 255 / 204, 255, 0 on the 255 scale; the bitmap has the
  // dark ones black.
  Bytes raw16 = Text("P5 3 2 65535\n");
  for (unsigned v : {0u, 13107u, 65535u, 52428u, 65535u, 0u}) {
    raw16.push_back(static_cast<std::uint8_t>(v >> 8));
    raw16.push_back(static_cast<std::uint8_t>(v));
  }
  std::vector<std::uint8_t> grey = {0, 51, 255, 204, 255, 0};
  auto grey_light = [&](int x, int y) {
    double g = grey[y * 3 + x];
    return ExpectedLight(g, g, g, 255);
  };
  auto bitmap_light = [&](int x, int y) { return grey[y * 3 + x] < 128 ? 1.0 : 0.0; };
  struct Case {
    const char* why;
    Bytes data;
    std::function<double(int, int)> expected;
  } cases[] = {
      {"plain bitmap, pixels run together", Text("P1\n# c\n3 2\n110\n0 0 1"), bitmap_light},
      {"raw bitmap, pad bits set", Text("P4 3 2\n\xDF\x3F"), bitmap_light},
      {"plain grey", Text("P2 3 2 255 0 51 255 204 255 0"), grey_light},
      {"plain grey of 5 steps", Text("P2 3 2 5\n0 1 5\n4 5 0\n"), grey_light},
      {"raw grey", Text(std::string("P5 3 2 255\n\x00\x33\xFF\xCC\xFF\x00", 17)), grey_light},
      {"raw grey, two bytes a sample", raw16, grey_light},
      {"plain colour", Text("P3 3 2 255 0 0 0 51 51 51 255 255 255 204 204 204 255 255 255 0 0 0"),
       grey_light},
      {"raw colour",
       Text(std::string("P6 3 2 255\n\x00\x00\x00\x33\x33\x33\xFF\xFF\xFF"
                        "\xCC\xCC\xCC\xFF\xFF\xFF\x00\x00\x00",
                        29)),
       grey_light},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ExpectLight(Decode(c.data), 3, 2, c.expected, 0.00002);
  }
  // A colour pixel gives its luminance.
  ExpectLight(
      Decode(Text("P3 1 1 255 200 60 30")), 1, 1,
      [](int, int) { return ExpectedLight(200, 60, 30, 255); }, 0.00002);
}

struct Sample {
  std::string name;
  Bytes data;
  std::size_t unneeded_tail = 0;  // end marker the first picture does not need
};

// Good small files of each format, to be broken.
std::vector<Sample> SampleFiles() {
  picture_test::PngPicture png;
  png.color_type = PNG_COLOR_TYPE_RGB;
  png.samples = [](int x, int y) {
    return std::vector<unsigned>{Pattern(x, y, 0, 8), Pattern(x, y, 1, 8), Pattern(x, y, 2, 8)};
  };
  Bytes samples;
  for (int i = 0; i < 16 * 16 * 3; ++i) samples.push_back(static_cast<std::uint8_t>(i * 7));
  picture_test::GifFrame frame{0, 0, 16, 16, Bytes(256, 0), NO_TRANSPARENT_COLOR};
  for (int i = 0; i < 256; ++i) frame.indexes[i] = static_cast<std::uint8_t>(i * 5 % 4);
  return {
      {"PNG", picture_test::MakePng(png), 12},
      {"JPEG", picture_test::MakeJpeg(16, 16, 3, samples)},
      {"GIF",
       picture_test::MakeGif(16, 16, {{0, 0, 0}, {255, 255, 255}, {9, 9, 9}, {1, 2, 3}}, {frame}),
       1},
      {"BMP", picture_test::MakeBmp(16, 16, 3, samples)},
      {"P4", Text("P4 16 2\n\x01\x02\x03\x04")},
      {"P5", Text("P5 4 1 255\n\x01\x02\x03\x04")},
      {"P6", Text("P6 2 1 65535\n\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C")},
      {"P2", Text("P2 2 2 255 1 2 3 4")},
      {"P3", Text("P3 1 2 255 1 2 3 4 5 6")},
      {"P1", Text("P1 4 1 0101")},
  };
}

// Cut anywhere before the end of the picture's data. (The 12-byte closing
// chunk of a PNG and the trailer byte of a GIF hold no pixels.)
TEST(PicmakeReadBad, EveryCutIsRefused) {
  for (const auto& [name, data, tail] : SampleFiles()) {
    SCOPED_TRACE(name);
    Decode(data);
    for (std::size_t length = 0; length < data.size() - tail; ++length) {
      SCOPED_TRACE("cut to " + std::to_string(length) + " of " + std::to_string(data.size()));
      EXPECT_NE(RefusalOf(Bytes(data.begin(), data.begin() + length)), "");
    }
  }
}

std::size_t Find(const Bytes& data, std::initializer_list<std::uint8_t> what) {
  return std::search(data.begin(), data.end(), what.begin(), what.end()) - data.begin();
}

void PutU32Be(Bytes& data, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) data[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

void PutLe(Bytes& data, std::size_t at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) data[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The PNG with its header's size changed and its checksum made right again,
// so only the size is wrong.
Bytes PngOfSize(Bytes png, std::uint32_t width, std::uint32_t height) {
  PutU32Be(png, 16, width);
  PutU32Be(png, 20, height);
  PutU32Be(png, 29, static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17)));
  return png;
}

// Each format with its header's size set, wherever the format keeps it.
Bytes WithSize(const Sample& sample, std::uint32_t width, std::uint32_t height) {
  Bytes data = sample.data;
  if (sample.name == "PNG") return PngOfSize(data, width, height);
  if (sample.name == "JPEG") {
    std::size_t frame = Find(data, {0xFF, 0xC0});
    data[frame + 5] = static_cast<std::uint8_t>(height >> 8);
    data[frame + 6] = static_cast<std::uint8_t>(height);
    data[frame + 7] = static_cast<std::uint8_t>(width >> 8);
    data[frame + 8] = static_cast<std::uint8_t>(width);
    return data;
  }
  if (sample.name == "GIF") {
    PutLe(data, 6, width, 2);
    PutLe(data, 8, height, 2);
    std::size_t image = Find(data, {0x2C, 0, 0, 0, 0});
    PutLe(data, image + 5, width, 2);
    PutLe(data, image + 7, height, 2);
    return data;
  }
  if (sample.name == "BMP") {
    PutLe(data, 18, width, 4);
    PutLe(data, 22, height, 4);
    return data;
  }
  std::string header = "P5 " + std::to_string(width) + " " + std::to_string(height) + " 255\n";
  data.assign(header.begin(), header.end());
  data.resize(data.size() + 64, 0);
  return data;
}

// Sizes far beyond anything picmake scales are refused from the header alone,
// with the size named; sizes of nothing are refused too.
TEST(PicmakeReadBad, HugeAndEmptySizesAreRefused) {
  for (const Sample& sample : SampleFiles()) {
    if (sample.name != "PNG" && sample.name != "JPEG" && sample.name != "GIF" &&
        sample.name != "BMP" && sample.name != "P5")
      continue;
    SCOPED_TRACE(sample.name);
    // GIF keeps sizes in 16 bits; libjpeg takes JPEGs up to 65500 pixels a side.
    std::uint32_t huge = sample.name == "GIF" ? 65535 : sample.name == "JPEG" ? 65500 : 100000;
    std::string side = std::to_string(huge);
    EXPECT_EQ(RefusalOf(WithSize(sample, huge, huge)),
              "the image of " + side + "x" + side +
                  " pixels is larger than the 67108864 pixels picmake reads");
    for (auto [width, height] : {std::pair{0u, 5u}, {5u, 0u}}) {
      EXPECT_NE(RefusalOf(WithSize(sample, width, height)), "");
    }
  }
}

TEST(PicmakeReadBad, CorruptFilesAreRefusedWithTheirReason) {
  std::vector<Sample> samples = SampleFiles();
  Bytes png = samples[0].data;
  png[Find(png, {'I', 'E', 'N', 'D'}) - 5] ^= 0x10;  // the last byte of the IDAT checksum
  Bytes jpeg = samples[1].data;
  // A Huffman table claiming more codes than there are symbols.
  std::size_t table = Find(jpeg, {0xFF, 0xC4});
  std::fill(jpeg.begin() + table + 5, jpeg.begin() + table + 21, 255);
  Bytes gif = samples[2].data;
  gif[Find(gif, {0x2C, 0, 0, 0, 0}) + 10] = 12;  // LZW codes of more than 12 bits
  Bytes bmp = samples[3].data;
  bmp[28] = 7;  // seven bits a pixel
  Bytes palette = samples[3].data;
  std::fill(palette.begin() + 46, palette.begin() + 50, 0xFF);  // 2^32 - 1 colours used
  Bytes header = samples[3].data;
  header[17] = 0x80;  // an information header of 2 GiB and 40 bytes
  struct Case {
    Bytes data;
    const char* error;
  } cases[] = {
      {png, "bad PNG: IDAT: CRC error"},
      {jpeg, "bad JPEG: Bogus Huffman table definition"},
      {gif, "bad GIF: Corrupt GIF"},
      {bmp, "bad BMP: 7 bits a pixel (BMP has 1, 2, 4, 8, 16, 24 or 32)"},
      {palette, "bad BMP: a palette of 4294967295 colours, more than the file holds"},
      {header, "bad BMP: an information header of 2147483688 bytes, more than the file holds"},
      {Text("P5 2 1 0\n\x00\x00"), "bad netpbm maximum value (1 to 65535)"},
      {Text(std::string("P5 2 1 100\n\x00\x65", 13)), "a sample is above the maximum value 100"},
      {Text("P2 2 1 100 1 101"), "a sample is not a number up to the maximum value 100"},
      {Text("P2 2 1 100 1 x"), "a sample is not a number up to the maximum value 100"},
      {Text("P1 2 1 1 2"), "a plain PBM pixel must be 0 or 1"},
      {Text("P4 99999999999 1\n"), "bad netpbm width or height"},
      {Text("P6 1 1 255"), "no whitespace after the netpbm header"},
      {Text("GIF87"),
       "not a picture picmake reads (PNG, JPEG, GIF, BMP, TIFF, WebP, SVG, netpbm P1-P7 or PIC)"},
      {Bytes(100, 0),
       "not a picture picmake reads (PNG, JPEG, GIF, BMP, TIFF, WebP, SVG, netpbm P1-P7 or PIC)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(RefusalOf(c.data), c.error);
  }
}

// The BMP ImageMagick writes from `source` with `options`, bottom row first
// as encoders write by default.
// `format` (BMP3: or BMP:) picks the header ImageMagick writes.
Bytes BmpByImageMagick(const test_support::TempDir& dir, const std::string& source,
                       std::vector<std::string> options, const std::string& format) {
  std::vector<std::string> args = {source, "-compress", "None"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(format + "out.bmp");
  test_support::Command command{"/usr/bin/convert", args, dir.path()};
  const test_support::RunResult run = test_support::Run(command);
  EXPECT_EQ(run.exit_code, 0) << run.error;
  return test_support::ReadFileBytes(dir / "out.bmp");
}

// The same BMP stored top row first: its rows in the other order and its
// height negative, as many Windows programs write it.
Bytes TopDown(Bytes bmp) {
  const std::uint32_t pixels_at = bmp[10] | bmp[11] << 8 | bmp[12] << 16 | bmp[13] << 24;
  const std::uint32_t width = bmp[18] | bmp[19] << 8 | bmp[20] << 16 | bmp[21] << 24;
  const std::int32_t height = bmp[22] | bmp[23] << 8 | bmp[24] << 16 | bmp[25] << 24;
  const std::uint32_t bits = bmp[28] | bmp[29] << 8;
  const std::size_t row = (width * bits + 31) / 32 * 4;
  std::vector<Bytes> rows;
  for (std::int32_t y = 0; y < height; ++y) {
    auto begin = bmp.begin() + pixels_at + y * row;
    rows.emplace_back(begin, begin + row);
  }
  for (std::int32_t y = 0; y < height; ++y)
    std::copy(rows[height - 1 - y].begin(), rows[height - 1 - y].end(),
              bmp.begin() + pixels_at + y * row);
  PutLe(bmp, 22, static_cast<std::uint32_t>(-height), 4);
  return bmp;
}

// A BMP with a negative height holds its rows top first; it was refused as
// an image of some 2^64 rows. Each bit depth picmake takes reads the same
// either way round, and the 24-bit one gives the light of its source.
TEST(PicmakeReadOthers, TopDownBmpReadsTheRightWayUp) {
  test_support::TempDir dir;
  constexpr int kWidth = 13, kHeight = 7;  // odd: rows padded in every depth
  std::string ppm = "P6 13 7 255\n";
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      for (int v : {x * 37 % 256, y * 71 % 256, x * y * 13 % 256}) ppm += static_cast<char>(v);
    }
  }
  test_support::WriteFile(dir / "in.ppm", ppm);
  const LightImage source = Decode(Bytes(ppm.begin(), ppm.end()));
  struct Case {
    int bits;
    std::vector<std::string> options;
    const char* format;
  };
  const Case cases[] = {
      {1, {"-monochrome"}, "BMP3:"},
      {4, {"-colors", "16", "-type", "Palette"}, "BMP3:"},
      {8, {"-colors", "200", "-type", "Palette"}, "BMP3:"},
      {24, {"-type", "TrueColor"}, "BMP3:"},
      {32, {"-alpha", "on"}, "BMP:"},  // a version 5 header with bit masks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits");
    const Bytes bottom_up = BmpByImageMagick(dir, "in.ppm", c.options, c.format);
    ASSERT_EQ(bottom_up[28], c.bits);
    const Bytes top_down = TopDown(bottom_up);
    ImageSize size;
    std::string error;
    ASSERT_TRUE(ProbeImage(top_down, size, error)) << error;
    EXPECT_EQ(size.width, 13u);
    EXPECT_EQ(size.height, 7u);
    const LightImage want = Decode(bottom_up);
    EXPECT_TRUE(Decode(top_down).light == want.light);
    if (c.bits == 24) {
      EXPECT_TRUE(want.light == source.light);
    }
  }
}

}  // namespace
