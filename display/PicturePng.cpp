#include "display/PicturePng.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <vector>

namespace display {

namespace {

void AppendPngBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

void NoFlush(png_structp) {}

// The rows as the PNG stores them: packed bits (most significant leftmost,
// pad bits clear) or the RGB bytes as they are.
std::vector<std::uint8_t> PngRows(const Picture& p, std::size_t& row_bytes) {
  const auto width = static_cast<std::size_t>(p.width);
  if (p.form == PixelForm::kRgb) {
    row_bytes = 3 * width;
    return p.pixels;
  }
  row_bytes = (width + 7) / 8;
  std::vector<std::uint8_t> rows(row_bytes * static_cast<std::size_t>(p.height), 0);
  for (std::size_t y = 0; y < static_cast<std::size_t>(p.height); ++y) {
    const std::uint8_t* from = p.pixels.data() + y * width;
    std::uint8_t* row = rows.data() + y * row_bytes;
    for (std::size_t x = 0; x < width; ++x) {
      row[x >> 3] |= static_cast<std::uint8_t>((from[x] != 0) << (7 - (x & 7)));
    }
  }
  return rows;
}

}  // namespace

std::string EncodePicturePng(const Picture& picture) {
  std::string out;
  if (picture.width <= 0 || picture.height <= 0) return out;
  std::size_t row_bytes = 0;
  std::vector<std::uint8_t> rows = PngRows(picture, row_bytes);
  std::vector<png_bytep> row_pointers(static_cast<std::size_t>(picture.height));
  for (std::size_t y = 0; y < row_pointers.size(); ++y)
    row_pointers[y] = rows.data() + y * row_bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return out;
  }
  // libpng leaves by longjmp on an error; everything with a destructor was
  // made before this point.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    out.clear();
    return out;
  }
  png_set_write_fn(png, &out, AppendPngBytes, NoFlush);
  const bool two = picture.form == PixelForm::kTwoColour;
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
               static_cast<png_uint_32>(picture.height), two ? 1 : 8,
               two ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (two) {
    png_color colours[2] = {{picture.unlit.r, picture.unlit.g, picture.unlit.b},
                            {picture.lit.r, picture.lit.g, picture.lit.b}};
    png_set_PLTE(png, info, colours, 2);
  }
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_set_compression_level(png, 1);
  png_set_rows(png, info, row_pointers.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace display
