// Pictures as people have them: phone photos with an EXIF orientation,
// JPEGs with stray bytes, every BMP form, TIFF pages, WebP animations, PAM,
// SVG, GIF frames past their screen. Each variant is written by ImageMagick
// (or by the format's library) and read back against ImageMagick's reading
// of the same file.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "picmake/Dither.h"
#include "picmake/Fit.h"
#include "picmake/ImageReader.h"
#include "tests/picmake/picmake_run.h"
#include "tests/picmake/picture_support.h"
#include "tests/support/Run.h"

using pic::Bitmap;

namespace flikka_test {
namespace {

using picture_test::GifFrame;
using picture_test::MakeGif;

// ImageMagick, the independent writer and reader of the variants.
void Convert(const TempDir& dir, const std::vector<std::string>& args) {
  const test_support::RunResult run =
      test_support::Run(test_support::Command{"/usr/bin/convert", args, dir.path()});
  ASSERT_EQ(run.exit_code, 0) << run.error << run.output;
}

LightImage Decode(const Bytes& data) {
  LightImage image;
  std::string error;
  EXPECT_TRUE(DecodeImage(data, kMaxImagePixels, image, error)) << error;
  return image;
}

std::string RefusalOf(const Bytes& data) {
  LightImage image;
  std::string error;
  EXPECT_FALSE(DecodeImage(data, kMaxImagePixels, image, error));
  return error;
}

std::vector<LightImage> Frames(const Bytes& data) {
  std::vector<LightImage> frames;
  std::string error;
  EXPECT_TRUE(DecodeFrames(
      data, kMaxImagePixels, [&](const LightImage& frame, bool) { frames.push_back(frame); },
      error))
      << error;
  return frames;
}

// The light of `file` as ImageMagick reads it, written by it as a PAM
// (colour and alpha as the file has them), which is read back here.
LightImage AsImageMagickReadsIt(const TempDir& dir, const std::string& file,
                                const std::vector<std::string>& options = {}) {
  std::vector<std::string> args = {file};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("reference.pam");
  Convert(dir, args);
  return Decode(ReadFileBytes(dir / "reference.pam"));
}

void ExpectSameLight(const LightImage& got, const LightImage& expected, double tolerance) {
  ASSERT_EQ(got.width, expected.width);
  ASSERT_EQ(got.height, expected.height);
  for (std::size_t i = 0; i < got.light.size(); ++i) {
    ASSERT_NEAR(got.light[i] / 65535.0, expected.light[i] / 65535.0, tolerance)
        << "pixel " << i % got.width << "," << i / got.width;
  }
}

// The same picture to within one step of 8-bit sRGB in every pixel, as two
// writers rounding the same samples differently give.
void ExpectWithinOneStep(const LightImage& got, const LightImage& expected) {
  ASSERT_EQ(got.width, expected.width);
  ASSERT_EQ(got.height, expected.height);
  auto encoded = [](std::uint16_t light) {
    const double linear = light / 65535.0;
    return 255 * (linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055);
  };
  for (std::size_t i = 0; i < got.light.size(); ++i) {
    ASSERT_NEAR(encoded(got.light[i]), encoded(expected.light[i]), 1.05)
        << "pixel " << i % got.width << "," << i / got.width;
  }
}

// A 13x7 colour picture: odd sides, so rows are padded in every depth.
void WritePattern(const TempDir& dir, const std::string& name, int shift = 0) {
  std::string ppm = "P6 13 7 255\n";
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 13; ++x)
      for (int v : {(x * 37 + shift) % 256, (y * 71 + shift) % 256, (x * y * 13) % 256})
        ppm += static_cast<char>(v);
  WriteFile(dir / name, ppm);
}

std::size_t Find(const Bytes& data, const Bytes& what, std::size_t from = 0) {
  return static_cast<std::size_t>(std::search(data.begin() + static_cast<std::ptrdiff_t>(from),
                                              data.end(), what.begin(), what.end()) -
                                  data.begin());
}

// An EXIF block holding only an Orientation tag, as an APP1 segment.
Bytes ExifSegment(int orientation) {
  const Bytes exif = {'E',
                      'x',
                      'i',
                      'f',
                      0,
                      0,  // the APP1 kind
                      'I',
                      'I',
                      42,
                      0,
                      8,
                      0,
                      0,
                      0,  // TIFF header, IFD at 8
                      1,
                      0,  // one entry
                      0x12,
                      0x01,
                      3,
                      0,
                      1,
                      0,
                      0,
                      0,  // Orientation, SHORT, 1
                      static_cast<std::uint8_t>(orientation),
                      0,
                      0,
                      0,
                      0,
                      0,
                      0,
                      0};  // no next IFD
  Bytes segment = {0xFF, 0xE1, 0, static_cast<std::uint8_t>(exif.size() + 2)};
  segment.insert(segment.end(), exif.begin(), exif.end());
  return segment;
}

// A phone stores the photo as its sensor read it and names the turn in EXIF;
// picmake ignored the tag, so 8 of 8 orientations came out as stored (a 2x1
// picture where viewers show 1x2).
TEST(PicmakeReadJpeg, ExifOrientationTurnsThePhotoAsViewersDo) {
  TempDir dir;
  WritePattern(dir, "pattern.ppm");
  Convert(dir, {"pattern.ppm", "-quality", "100", "-sampling-factor", "1x1", "stored.jpg"});
  const Bytes stored = ReadFileBytes(dir / "stored.jpg");
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE("orientation " + std::to_string(orientation));
    Bytes photo(stored.begin(), stored.begin() + 2);  // SOI
    const Bytes exif = ExifSegment(orientation);
    photo.insert(photo.end(), exif.begin(), exif.end());
    photo.insert(photo.end(), stored.begin() + 2, stored.end());
    WriteFile(dir / "photo.jpg", photo);
    ImageSize size;
    std::string error;
    ASSERT_TRUE(ProbeImage(photo, size, error)) << error;
    EXPECT_EQ(size.width, orientation >= 5 ? 7u : 13u);
    ExpectSameLight(Decode(photo), AsImageMagickReadsIt(dir, "photo.jpg", {"-auto-orient"}), 0.02);
  }
}

// Cameras and photo editors leave stray bytes between segments; libjpeg
// decodes such a file whole with a warning, which picmake took as fatal.
TEST(PicmakeReadJpeg, AWarningIsToldOnceAndThePictureKept) {
  TempDir dir;
  WritePattern(dir, "pattern.ppm");
  Convert(dir, {"pattern.ppm", "-quality", "90", "clean.jpg"});
  const Bytes clean = ReadFileBytes(dir / "clean.jpg");
  Bytes stray = clean;
  stray.insert(stray.begin() + static_cast<std::ptrdiff_t>(Find(stray, {0xFF, 0xDB})), 5, 0);
  WriteFile(dir / "stray.jpg", stray);
  ExpectSameLight(Decode(stray), Decode(clean), 0);
  ExpectSameLight(Decode(stray), AsImageMagickReadsIt(dir, "stray.jpg"), 0.02);
  const Made made = Make(dir, {"OUT.PIC", "stray.jpg"});
  EXPECT_EQ(made.exit_code, 0);
  EXPECT_EQ(made.output,
            "picmake: stray.jpg: JPEG warning: Corrupt JPEG data: 5 extraneous bytes before "
            "marker 0xdb (the picture is taken)\n");
  EXPECT_EQ(made.pictures.size(), 1u);
  // A file that ends early would have its rows made up in grey: refused.
  EXPECT_EQ(RefusalOf(Bytes(clean.begin(), clean.end() - 40)),
            "bad JPEG: Premature end of JPEG file");
}

// A large JPEG scaled down is decoded at a fraction of its size, never
// below four times the target, and comes out as the whole decode scaled
// would, but for a little at hard edges (the fraction is averaged in sRGB).
TEST(PicmakeReadJpeg, ALargePhotoScaledDownIsDecodedSmaller) {
  TempDir dir;
  Convert(dir, {"-size", "1600x1200", "gradient:white-black", "-rotate", "30", "-gravity", "center",
                "-crop", "1600x1200+0+0", "+repage", "photo.jpg"});
  const Bytes photo = ReadFileBytes(dir / "photo.jpg");
  LightImage whole;
  LightImage smaller;
  std::string error;
  ASSERT_TRUE(DecodeImage(photo, kMaxImagePixels, whole, error)) << error;
  ASSERT_TRUE(DecodeImage(photo, kMaxImagePixels, smaller, error, nullptr, {100, 50})) << error;
  EXPECT_EQ(whole.width, 1600u);
  EXPECT_EQ(smaller.width, 400u);  // 1/4: 400x300 is still four times 100x50
  EXPECT_EQ(smaller.height, 300u);
  LightImage from_whole;
  LightImage from_smaller;
  ASSERT_TRUE(Resample(whole, {100, 50}, from_whole));
  ASSERT_TRUE(Resample(smaller, {100, 50}, from_smaller));
  ExpectSameLight(from_smaller, from_whole, 0.05);
  double total = 0;
  for (std::size_t i = 0; i < from_whole.light.size(); ++i)
    total += std::abs(from_smaller.light[i] - from_whole.light[i]) / 65535.0;
  EXPECT_LT(total / static_cast<double>(from_whole.light.size()), 0.002);
}

void PutLe32(Bytes& data, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) data[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A 24-bit BMP may carry a palette (advice for 8-bit displays) between its
// header and its pixels; the pixel offset says where they start.
Bytes WithPalette(Bytes bmp) {
  const std::size_t header_end = 14 + (bmp[14] | bmp[15] << 8);
  const Bytes palette = {0, 0, 0, 0, 255, 255, 255, 0};
  bmp.insert(bmp.begin() + static_cast<std::ptrdiff_t>(header_end), palette.begin(), palette.end());
  PutLe32(bmp, 2, static_cast<std::uint32_t>(bmp.size()));
  PutLe32(bmp, 10, (bmp[10] | bmp[11] << 8) + static_cast<std::uint32_t>(palette.size()));
  PutLe32(bmp, 46, 2);  // colours used
  return bmp;
}

// A 4x2 RLE4 BMP, which ImageMagick reads but does not write: bottom row
// first, a run of four pixels alternating colours 1 and 0, then the top row
// stored as it is (0 1 0 1), then the end of the picture.
Bytes Rle4Bmp() {
  Bytes bmp(14 + 40 + 16 * 4, 0);
  const Bytes runs = {4, 0x10, 0, 0, 0, 4, 0x01, 0x01, 0, 0, 0, 1};
  bmp[0] = 'B';
  bmp[1] = 'M';
  bmp.insert(bmp.end(), runs.begin(), runs.end());
  PutLe32(bmp, 2, static_cast<std::uint32_t>(bmp.size()));
  PutLe32(bmp, 10, 14 + 40 + 16 * 4);
  PutLe32(bmp, 14, 40);
  PutLe32(bmp, 18, 4);
  PutLe32(bmp, 22, 2);
  bmp[26] = 1;          // planes
  bmp[28] = 4;          // bits a pixel
  PutLe32(bmp, 30, 2);  // RLE4
  PutLe32(bmp, 34, static_cast<std::uint32_t>(runs.size()));
  PutLe32(bmp, 46, 16);
  std::fill(bmp.begin() + 58, bmp.begin() + 61, 255);  // colour 1 white
  return bmp;
}

// RLE files (what ImageMagick writes for few colours) were refused as "of no
// known type", 16- and 24-bit files with a palette as "Corrupt BMP".
TEST(PicmakeReadBmp, EveryFormReadsAsImageMagickReadsIt) {
  TempDir dir;
  WritePattern(dir, "pattern.ppm");
  struct Case {
    const char* why;
    std::vector<std::string> options;
    int bits;
  } cases[] = {
      {"RLE8", {"-colors", "16", "-type", "Palette", "-compress", "RLE", "BMP3:made.bmp"}, 8},
      {"16 bits in 5-6-5 bit fields", {"-define", "bmp:subtype=RGB565", "BMP:made.bmp"}, 16},
      {"32 bits with alpha in bit fields", {"-alpha", "on", "BMP:made.bmp"}, 32},
      {"24 bits", {"-type", "TrueColor", "BMP3:made.bmp"}, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<std::string> args = {"pattern.ppm"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Convert(dir, args);
    const Bytes bmp = ReadFileBytes(dir / "made.bmp");
    ASSERT_EQ(bmp[28], c.bits);
    ExpectSameLight(Decode(bmp), AsImageMagickReadsIt(dir, "made.bmp"), 1e-4);
    if (c.bits >= 16) {
      SCOPED_TRACE("with a palette");
      WriteFile(dir / "palette.bmp", WithPalette(bmp));
      ExpectSameLight(Decode(WithPalette(bmp)), AsImageMagickReadsIt(dir, "palette.bmp"), 1e-4);
    }
  }
  WriteFile(dir / "rle4.bmp", Rle4Bmp());
  const LightImage rle4 = Decode(Rle4Bmp());
  ExpectSameLight(rle4, AsImageMagickReadsIt(dir, "rle4.bmp"), 1e-4);
  EXPECT_EQ(rle4.light, (std::vector<std::uint16_t>{0, 65535, 0, 65535, 65535, 0, 65535, 0}));
  // A cut RLE file lacks its end-of-picture code.
  const Bytes rle4_bytes = Rle4Bmp();
  EXPECT_EQ(RefusalOf(Bytes(rle4_bytes.begin(), rle4_bytes.end() - 2)),
            "bad BMP: the file ends early");
}

// A negative width was reported as 18446744073709551489 pixels.
TEST(PicmakeReadBmp, ANegativeOrAbsurdSizeIsNamed) {
  TempDir dir;
  WritePattern(dir, "pattern.ppm");
  Convert(dir, {"pattern.ppm", "BMP3:made.bmp"});
  Bytes bmp = ReadFileBytes(dir / "made.bmp");
  PutLe32(bmp, 18, static_cast<std::uint32_t>(-127));
  EXPECT_EQ(RefusalOf(bmp), "bad BMP: a negative width (-127)");
  PutLe32(bmp, 18, 0x7FFFFFFF);
  EXPECT_EQ(RefusalOf(bmp),
            "the image of 2147483647x7 pixels is larger than the 67108864 pixels picmake reads");
}

// TIFF was not read at all; a folder of TIFFs was "a folder without
// pictures".
TEST(PicmakeReadTiff, FirstPageAndEveryPageWithFrames) {
  TempDir dir;
  WritePattern(dir, "a.ppm");
  WritePattern(dir, "b.ppm", 100);
  struct Case {
    const char* why;
    std::vector<std::string> options;
  } cases[] = {
      {"RGB, LZW", {"-compress", "LZW"}},
      {"grey", {"-colorspace", "Gray"}},
      {"palette", {"-type", "Palette"}},
      {"16 bits a sample", {"-depth", "16"}},
      {"with alpha", {"-alpha", "on", "-channel", "A", "-evaluate", "set", "60%", "+channel"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<std::string> args = {"a.ppm", "b.ppm"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("pages.tif");
    Convert(dir, args);
    const Bytes tiff = ReadFileBytes(dir / "pages.tif");
    // Colours multiplied by their alpha in 8 bits lose a little.
    ExpectSameLight(Decode(tiff), AsImageMagickReadsIt(dir, "pages.tif[0]"), 0.005);
    const std::vector<LightImage> pages = Frames(tiff);
    ASSERT_EQ(pages.size(), 2u);
    ExpectSameLight(pages[1], AsImageMagickReadsIt(dir, "pages.tif[1]"), 0.005);
  }
  fs::create_directories(dir / "tiffs");
  fs::copy_file(dir / "pages.tif", dir / "tiffs" / "pages.tif");
  const Made one = Make(dir, {"OUT.PIC", "tiffs"});
  EXPECT_EQ(one.exit_code, 0);
  EXPECT_EQ(one.output,
            "picmake: tiffs/pages.tif: a TIFF of 2 pages: only the first is taken (--frames "
            "takes every page)\n");
  EXPECT_EQ(one.pictures.size(), 1u);
  EXPECT_EQ(Make(dir, {"OUT.PIC", "--frames", "tiffs"}).pictures.size(), 2u);
}

TEST(PicmakeReadWebp, StillAndAnimated) {
  TempDir dir;
  WritePattern(dir, "a.ppm");
  WritePattern(dir, "b.ppm", 100);
  Convert(dir, {"a.ppm", "-quality", "80", "still.webp"});
  ExpectSameLight(Decode(ReadFileBytes(dir / "still.webp")),
                  AsImageMagickReadsIt(dir, "still.webp"), 0.002);
  Convert(dir, {"-delay", "10", "a.ppm", "b.ppm", "a.ppm", "-define", "webp:lossless=true",
                "anim.webp"});
  const Bytes anim = ReadFileBytes(dir / "anim.webp");
  const std::vector<LightImage> frames = Frames(anim);
  ASSERT_EQ(frames.size(), 3u);
  const LightImage a = Decode(ReadFileBytes(dir / "a.ppm"));
  ExpectSameLight(Decode(anim), a, 0);
  ExpectSameLight(frames[0], a, 0);
  ExpectSameLight(frames[1], Decode(ReadFileBytes(dir / "b.ppm")), 0);
  ExpectSameLight(frames[2], a, 0);
  EXPECT_EQ(Make(dir, {"OUT.PIC", "--frames", "anim.webp"}).pictures.size(), 3u);
}

// netpbm's own P7, in each tuple type ImageMagick writes.
TEST(PicmakeReadPam, EveryTupleType) {
  TempDir dir;
  WritePattern(dir, "pattern.ppm");
  struct Case {
    const char* why;
    std::vector<std::string> options;
    const char* tuple_type;
  } cases[] = {
      {"colour", {}, "RGB"},
      {"grey", {"-colorspace", "Gray"}, "GRAYSCALE"},
      {"colour and alpha",
       {"-alpha", "on", "-channel", "A", "-fx", "i/w", "+channel"},
       "RGB_ALPHA"},
      {"grey and alpha",
       {"-colorspace", "Gray", "-alpha", "on", "-channel", "A", "-fx", "j/h", "+channel"},
       "GRAYSCALE_ALPHA"},
      {"16 bits a sample", {"-depth", "16"}, "RGB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<std::string> args = {"pattern.ppm"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    std::vector<std::string> png = args;
    args.push_back("made.pam");
    // No gAMA chunk: ImageMagick states 1/2.2, which libpng honours, where
    // the PAM's samples are sRGB.
    png.insert(png.end(), {"-define", "png:exclude-chunk=gAMA,cHRM", "made.png"});
    Convert(dir, args);
    Convert(dir, png);
    const Bytes pam = ReadFileBytes(dir / "made.pam");
    ASSERT_NE(Find(pam, Bytes(c.tuple_type, c.tuple_type + std::strlen(c.tuple_type))), pam.size());
    // libpng reads the same picture, ImageMagick's two writers rounding a
    // sample at most one step apart.
    ExpectWithinOneStep(Decode(pam), Decode(ReadFileBytes(dir / "made.png")));
  }
  // BLACKANDWHITE tuples are 1 for white, the other way from a PBM's bits.
  const std::string bilevel =
      "P7\nWIDTH 3\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n" +
      std::string("\0\1\0", 3);
  WriteFile(dir / "bilevel.pam", bilevel);
  const LightImage read = Decode(Bytes(bilevel.begin(), bilevel.end()));
  EXPECT_EQ(read.light, (std::vector<std::uint16_t>{0, 65535, 0}));
  ExpectSameLight(read, AsImageMagickReadsIt(dir, "bilevel.pam"), 0);
  EXPECT_EQ(RefusalOf(Bytes{'P', '7', '\n', 'W', 'I', 'D', 'T', 'H', ' ', '3', '\n'}),
            "the PAM header ends early");
}

// An SVG is drawn at the size it is placed at: a triangle drawn at 80x40 has
// a sharp edge there, where pixels scaled up from its own 8x4 would not.
TEST(PicmakeReadSvg, DrawnAtTheSizeItIsPlacedAt) {
  TempDir dir;
  WriteFile(dir / "shape.svg",
            "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" "
            "height=\"4\"><polygon points=\"0,0 8,0 0,4\" fill=\"white\"/></svg>\n");
  const Bytes svg = ReadFileBytes(dir / "shape.svg");
  ImageSize size;
  std::string error;
  ASSERT_TRUE(ProbeImage(svg, size, error)) << error;
  EXPECT_EQ(size.width, 8u);
  EXPECT_EQ(size.height, 4u);
  LightImage drawn;
  ASSERT_TRUE(DecodeImage(svg, kMaxImagePixels, drawn, error, nullptr, {80, 40})) << error;
  ASSERT_EQ(drawn.width, 80u);
  ASSERT_EQ(drawn.height, 40u);
  // Lit inside the triangle (x/80 + y/40 < 1 at the pixel's centre), dark
  // outside; only pixels the edge crosses lie in between.
  int wrong = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 80; ++x) {
      const double edge = (x + 0.5) / 80 + (y + 0.5) / 40 - 1;
      const double light = drawn.light[y * 80 + x] / 65535.0;
      if (std::abs(edge) > 0.02 && std::abs(light - (edge < 0 ? 1 : 0)) > 0.01) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
  const Made made = Make(dir, {"OUT.PIC", "--size=80x40", "shape.svg"});
  ASSERT_EQ(made.exit_code, 0) << made.output;
  EXPECT_EQ(BlockWidth(made.pictures.at(0).block), 80);
  EXPECT_EQ(BlockHeight(made.pictures.at(0).block), 40);
}

// The first frame was read by one decoder and --frames by another: a file
// one read the other refused. A frame reaching past the logical screen
// broke --frames; it is cut at the screen's edge, with and without it.
TEST(PicmakeReadGif, OneReaderWithAndWithoutFramesAndFramesPastTheScreenCut) {
  const std::vector<GifColorType> colours = {{0, 0, 0}, {255, 255, 255}};
  GifFrame first{0, 0, 4, 3, Bytes(12, 1)};
  first.transparent = 0;
  first.indexes[0] = 0;  // transparent: the dark screen shows through
  GifFrame second{0, 0, 3, 2, {0, 1, 0, 1, 0, 1}};
  Bytes gif = MakeGif(4, 3, colours, {first, second});
  // The second frame moved to 2,2: it reaches one column and row past the
  // screen.
  const std::size_t descriptor = Find(gif, {0x2C, 0, 0, 0, 0, 3, 0, 2, 0});
  ASSERT_LT(descriptor, gif.size());
  gif[descriptor + 1] = 2;
  gif[descriptor + 3] = 2;
  const std::vector<std::uint16_t> lit_but_first = {0,     65535, 65535, 65535, 65535, 65535,
                                                    65535, 65535, 65535, 65535, 65535, 65535};
  EXPECT_EQ(Decode(gif).light, lit_but_first);
  const std::vector<LightImage> frames = Frames(gif);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].light, lit_but_first);
  // The second frame's top-left 2x1 lands at 2,2: colours 0 and 1 of its
  // first row, index 0 not transparent in it.
  std::vector<std::uint16_t> second_shown = lit_but_first;
  second_shown[2 * 4 + 2] = 0;
  EXPECT_EQ(frames[1].light, second_shown);
  TempDir dir;
  WriteFile(dir / "anim.gif", gif);
  EXPECT_EQ(Make(dir, {"OUT.PIC", "--frames", "anim.gif"}).pictures.size(), 2u);
}

// A 154-byte GIF with an 8192x8192 screen and 1x1 frames cost a whole
// screen's rescale per frame: 21 s and 404 MB for five frames. Work past the
// limit is refused before any frame is decoded, the limit named.
TEST(PicmakeReadGif, FramesTimesScreenBeyondTheLimitAreRefusedBeforeDecoding) {
  const std::vector<GifColorType> colours = {{0, 0, 0}, {255, 255, 255}};
  std::vector<GifFrame> frames(5, GifFrame{0, 0, 1, 1, Bytes{1}});
  const Bytes gif = MakeGif(8192, 8192, colours, frames);
  EXPECT_LT(gif.size(), 200u);
  TempDir dir;
  WriteFile(dir / "huge.gif", gif);
  const Made made = Make(dir, {"OUT.PIC", "--fit", "--frames", "huge.gif"});
  EXPECT_EQ(made.exit_code, 1);
  EXPECT_EQ(made.output,
            "picmake: huge.gif: 5 frames on a screen of 8192x8192 pixels are more than the "
            "268435456 pixels (frames times screen) picmake composes; without --frames the "
            "first is taken\n");
  std::string error;
  EXPECT_TRUE(CheckFrameWork(4, {8192, 8192}, error));
}

// Dithering keeps the picture's light by default, which is right on a CRT;
// --light=srgb keeps its sRGB values, as other converters do.
TEST(PicmakeLight, SrgbDithersTheEncodedValues) {
  const LightImage grey{64, 64, std::vector<std::uint16_t>(64 * 64, LightOfSrgb8(128))};
  auto lit_share = [](const Bitmap& bitmap) {
    std::size_t lit = 0;
    for (std::uint8_t byte : bitmap.rows) lit += static_cast<std::size_t>(__builtin_popcount(byte));
    return static_cast<double>(lit) / (64 * 64);
  };
  for (Dither dither : {Dither::kFloydSteinberg, Dither::kOrdered}) {
    ToneSettings tone;
    tone.dither = dither;
    EXPECT_NEAR(lit_share(MakeTwoLevels(grey, tone)), 0.216, 0.01);
    tone.srgb_light = true;
    EXPECT_NEAR(lit_share(MakeTwoLevels(grey, tone)), 128 / 255.0, 0.01);
  }
  TempDir dir;
  std::string greys;  // three levels, so the picture is dithered
  for (int i = 0; i < 64 * 64; ++i) greys += static_cast<char>(127 + i % 3);
  WriteFile(dir / "grey.pgm", "P5 64 64 255\n" + greys);
  const Made linear = Make(dir, {"OUT.PIC", "grey.pgm"});
  const Made srgb = Make(dir, {"OUT.PIC", "--light=srgb", "grey.pgm"});
  ASSERT_EQ(srgb.exit_code, 0) << srgb.output;
  EXPECT_NE(linear.pictures.at(0).block, srgb.pictures.at(0).block);
  EXPECT_EQ(Make(dir, {"OUT.PIC", "--light=bright", "grey.pgm"}).output,
            "picmake: unknown light 'bright' (linear or srgb)\nTry 'picmake --help' for more "
            "information.\n");
}

}  // namespace
}  // namespace flikka_test
