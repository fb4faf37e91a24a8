#include "display/PicturePng.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

#include "display/PictureColours.h"

namespace display {

namespace {

void AppendPngBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

void NoFlush(png_structp) {}

// What goes into the PNG: a palette image of 1, 2, 4 or 8 bits a pixel
// (most significant leftmost, rows padded with clear bits), or the RGB
// bytes as they are. A two-colour picture has its two colours; an RGB
// picture of at most 256 colours (a map: its background, its lines, its
// graticule) is stored with a palette too, in the fewest bits that hold
// its colours: the same picture in a third of the bytes or less, which
// deflate gets through in a third of the time.
struct PngImage {
  int depth = 8;
  std::vector<png_color> palette;  // empty: RGB
  std::vector<std::uint8_t> rows;  // empty: the picture's own bytes
  std::size_t row_bytes = 0;
};

// The rows of palette indexes, `kDepth` bits a pixel, most significant
// leftmost, each row padded with clear bits. Eight pixels of one colour
// fill `kDepth` bytes with its number repeated.
template <int kDepth>
void PackIndexes(const Picture& p, const ColourIndex& index, PngImage& image) {
  constexpr int kPerByte = 8 / kDepth;
  constexpr std::uint64_t kEveryByte = 0x0101010101010101u;
  constexpr unsigned kRepeat = 0xFF / ((1u << kDepth) - 1);  // a number in every slot of a byte
  const auto width = static_cast<std::size_t>(p.width);
  image.row_bytes = (width + kPerByte - 1) / kPerByte;
  image.rows.assign(image.row_bytes * static_cast<std::size_t>(p.height), 0);
  const auto put = [](std::uint8_t* row, std::size_t x, unsigned number) {
    row[x / kPerByte] |=
        static_cast<std::uint8_t>(number << (8 - kDepth * (1 + static_cast<int>(x % kPerByte))));
  };
  for (std::size_t y = 0; y < static_cast<std::size_t>(p.height); ++y) {
    const std::uint8_t* from = index.of_pixel.data() + y * width;
    std::uint8_t* row = image.rows.data() + y * image.row_bytes;
    std::size_t x = 0;
    for (; x + 8 <= width; x += 8) {
      std::uint64_t eight = 0;
      std::memcpy(&eight, from + x, 8);
      if (eight == from[x] * kEveryByte) {
        std::memset(row + x / kPerByte, static_cast<int>(from[x] * kRepeat), kDepth);
        continue;
      }
      for (std::size_t k = x; k < x + 8; ++k) put(row, k, from[k]);
    }
    for (; x < width; ++x) put(row, x, from[x]);
  }
}

// An RGB picture as a palette image; false with more than 256 colours.
bool PaletteImage(const Picture& p, PngImage& image) {
  ColourIndex index;
  if (!IndexColours(p, 256, index)) return false;
  for (const Rgb& c : index.colours) image.palette.push_back({c.r, c.g, c.b});
  const std::size_t n = index.colours.size();
  image.depth = n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8;
  switch (image.depth) {
    case 1:
      PackIndexes<1>(p, index, image);
      break;
    case 2:
      PackIndexes<2>(p, index, image);
      break;
    case 4:
      PackIndexes<4>(p, index, image);
      break;
    default:
      image.row_bytes = static_cast<std::size_t>(p.width);
      image.rows = std::move(index.of_pixel);
      break;
  }
  return true;
}

// A two-colour picture's rows: one bit a pixel, set where lit.
void PackTwoColours(const Picture& p, PngImage& image) {
  const auto width = static_cast<std::size_t>(p.width);
  image.row_bytes = (width + 7) / 8;
  image.rows.assign(image.row_bytes * static_cast<std::size_t>(p.height), 0);
  for (std::size_t y = 0; y < static_cast<std::size_t>(p.height); ++y) {
    const std::uint8_t* from = p.pixels.data() + y * width;
    std::uint8_t* row = image.rows.data() + y * image.row_bytes;
    for (std::size_t x = 0; x < width; ++x) {
      row[x >> 3] |= static_cast<std::uint8_t>((from[x] != 0) << (7 - (x & 7)));
    }
  }
}

PngImage ImageOf(const Picture& p) {
  PngImage image;
  if (p.form == PixelForm::kTwoColour) {
    image.depth = 1;
    image.palette = {{p.unlit.r, p.unlit.g, p.unlit.b}, {p.lit.r, p.lit.g, p.lit.b}};
    PackTwoColours(p, image);
    return image;
  }
  if (PaletteImage(p, image)) return image;
  image = PngImage{};
  image.row_bytes = 3 * static_cast<std::size_t>(p.width);
  return image;
}

}  // namespace

std::string EncodePicturePng(const Picture& picture) {
  std::string out;
  if (picture.width <= 0 || picture.height <= 0 || !PictureIsWhole(picture)) return out;
  const PngImage image = ImageOf(picture);
  // libpng only reads the rows it is given (PNG_TRANSFORM_IDENTITY).
  auto* rows = image.rows.empty() ? const_cast<std::uint8_t*>(picture.pixels.data())
                                  : const_cast<std::uint8_t*>(image.rows.data());
  std::vector<png_bytep> row_pointers(static_cast<std::size_t>(picture.height));
  for (std::size_t y = 0; y < row_pointers.size(); ++y) {
    row_pointers[y] = rows + y * image.row_bytes;
  }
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
  const bool indexed = !image.palette.empty();
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
               static_cast<png_uint_32>(picture.height), image.depth,
               indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (indexed) {
    png_set_PLTE(png, info, image.palette.data(), static_cast<int>(image.palette.size()));
  }
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_set_compression_level(png, 1);
  png_set_rows(png, info, row_pointers.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace display
