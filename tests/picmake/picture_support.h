#pragma once

// Picture files made in the tests through the libraries of each format:
// libpng (every colour type, bit depth and interlacing), giflib, and
// stb_image_write for JPEG and BMP. Each maker returns the file's bytes and
// the light each pixel should give on the screen.

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <stb_image_write.h>

#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace picture_test {

using Bytes = std::vector<std::uint8_t>;

inline double LinearOf(double encoded) {
  return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

// Expected light, 0..1, of sRGB samples of `max` steps and a coverage.
inline double ExpectedLight(double red, double green, double blue, double max, double alpha = 1) {
  return alpha * (0.2126 * LinearOf(red / max) + 0.7152 * LinearOf(green / max) +
                  0.0722 * LinearOf(blue / max));
}

struct PngPicture {
  int color_type = PNG_COLOR_TYPE_GRAY;
  int bit_depth = 8;
  bool interlaced = false;
  int width = 9;  // odd sizes leave part-filled bytes and Adam7 passes
  int height = 7;
  std::vector<png_color> palette;
  Bytes palette_alpha;   // tRNS for a palette
  int transparent = -1;  // tRNS grey value for a grey picture
  // Samples of a pixel, in the file's channel order, each below 2^bit_depth.
  std::function<std::vector<unsigned>(int, int)> samples;
};

inline int ChannelsOf(int color_type) {
  switch (color_type) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return 4;
    default:
      return 1;
  }
}

inline Bytes MakePng(const PngPicture& picture) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "libpng could not write the test picture";
    return {};
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t length) {
        auto* bytes = static_cast<Bytes*>(png_get_io_ptr(p));
        bytes->insert(bytes->end(), data, data + length);
      },
      nullptr);
  png_set_IHDR(png, info, picture.width, picture.height, picture.bit_depth, picture.color_type,
               picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!picture.palette.empty())
    png_set_PLTE(png, info, picture.palette.data(), static_cast<int>(picture.palette.size()));
  if (!picture.palette_alpha.empty()) {
    png_set_tRNS(png, info, picture.palette_alpha.data(),
                 static_cast<int>(picture.palette_alpha.size()), nullptr);
  }
  if (picture.transparent >= 0) {
    png_color_16 colour{};
    colour.gray = static_cast<png_uint_16>(picture.transparent);
    png_set_tRNS(png, info, nullptr, 0, &colour);
  }
  int channels = ChannelsOf(picture.color_type);
  std::size_t row_bytes =
      (static_cast<std::size_t>(picture.width) * channels * picture.bit_depth + 7) / 8;
  std::vector<Bytes> rows(picture.height, Bytes(row_bytes, 0));
  for (int y = 0; y < picture.height; ++y) {
    std::size_t bit = 0;
    for (int x = 0; x < picture.width; ++x) {
      for (unsigned sample : picture.samples(x, y)) {
        if (picture.bit_depth == 16) {
          rows[y][bit / 8] = static_cast<std::uint8_t>(sample >> 8);
          rows[y][bit / 8 + 1] = static_cast<std::uint8_t>(sample);
        } else {
          rows[y][bit / 8] |=
              static_cast<std::uint8_t>(sample << (8 - picture.bit_depth - bit % 8));
        }
        bit += picture.bit_depth;
      }
    }
  }
  std::vector<png_bytep> row_pointers;
  for (Bytes& row : rows) row_pointers.push_back(row.data());
  png_set_rows(png, info, row_pointers.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

inline void AppendTo(void* context, void* data, int size) {
  auto* bytes = static_cast<Bytes*>(context);
  auto* from = static_cast<std::uint8_t*>(data);
  bytes->insert(bytes->end(), from, from + size);
}

// 8-bit samples, 1 (grey) or 3 (colour) a pixel.
inline Bytes MakeJpeg(int width, int height, int channels, const Bytes& samples) {
  Bytes out;
  stbi_write_jpg_to_func(AppendTo, &out, width, height, channels, samples.data(), 100);
  return out;
}

inline Bytes MakeBmp(int width, int height, int channels, const Bytes& samples) {
  Bytes out;
  stbi_write_bmp_to_func(AppendTo, &out, width, height, channels, samples.data());
  return out;
}

struct GifFrame {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  Bytes indexes;  // rows top to bottom, whether stored interlaced or not
  int transparent = NO_TRANSPARENT_COLOR;
  int disposal = DISPOSAL_UNSPECIFIED;
  bool interlaced = false;
};

// The rows of an interlaced GIF frame in the order they are stored.
inline std::vector<int> InterlacedOrder(int height) {
  std::vector<int> rows;
  for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
    for (int y = start; y < height; y += step) rows.push_back(y);
  return rows;
}

// A GIF of the given screen size, colours and frames.
inline Bytes MakeGif(int width, int height, const std::vector<GifColorType>& colours,
                     std::vector<GifFrame> frames) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(
      &out,
      [](GifFileType* file, const GifByteType* data, int length) {
        auto* bytes = static_cast<Bytes*>(file->UserData);
        bytes->insert(bytes->end(), data, data + length);
        return length;
      },
      &error);
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, width, height, 8, 0, map);
  for (GifFrame& frame : frames) {
    GraphicsControlBlock control{};
    control.DisposalMode = frame.disposal;
    control.TransparentColor = frame.transparent;
    GifByteType extension[4];
    std::size_t length = EGifGCBToExtension(&control, extension);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension);
    EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced,
                     nullptr);
    std::vector<int> rows(frame.height);
    for (int y = 0; y < frame.height; ++y) rows[y] = y;
    if (frame.interlaced) rows = InterlacedOrder(frame.height);
    for (int y : rows)
      EGifPutLine(gif, frame.indexes.data() + static_cast<std::size_t>(y) * frame.width,
                  frame.width);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

}  // namespace picture_test
