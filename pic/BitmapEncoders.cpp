/*
 * Turns a packed two-level Bitmap into file bytes: a 1-bit PNG, in grey or with a two-colour
 * palette, or a raw PBM. Both paths first take a copy of the rows with the pad bits past the right
 * edge cleared. The PNG paths share one libpng writer that appends its output to a vector through
 * a callback. The PBM path puts a text header in front of those rows.
 */
#include "pic/BitmapEncoders.h"

#include <png.h>

#include <csetjmp>

namespace pic {

namespace {

// Copies the rows and masks the unused low bits of each row's last byte. For width 13, 13 % 8 = 5
// and keep = 0xF8, so the five leftmost bits stay. When the width is a multiple of 8, the copy is
// returned unchanged.
std::vector<std::uint8_t> ClearedRows(const Bitmap& image) {
  std::vector<std::uint8_t> rows = image.rows;
  std::size_t row_bytes = (image.width + 7) / 8;
  if (image.width % 8 != 0) {
    auto keep = static_cast<std::uint8_t>(0xFF << (8 - image.width % 8));
    for (std::size_t y = 0; y < image.height; ++y) rows[y * row_bytes + row_bytes - 1] &= keep;
  }
  return rows;
}

// libpng's write callback: appends each piece to the vector that png_set_write_fn registers as the
// io pointer.
void AppendPngBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Output goes straight into the vector, so there is nothing to flush.
void NoFlush(png_structp) {}

// Grey without a palette, else the two palette colours.
bool EncodeTwoLevelPng(const Bitmap& image, const PngColour* palette,
                       std::vector<std::uint8_t>& out, std::string& error) {
  // row_pointers point into this local copy, which must outlive png_write_png below.
  std::vector<std::uint8_t> rows = ClearedRows(image);
  std::vector<png_bytep> row_pointers(image.height);
  std::size_t row_bytes = (image.width + 7) / 8;
  for (std::size_t y = 0; y < image.height; ++y) row_pointers[y] = rows.data() + y * row_bytes;
  // Cleared so the result holds only this picture.
  out.clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    error = "libpng cannot start";
    return false;
  }
  // libpng leaves by longjmp on an error; nothing made after this point
  // needs its destructor.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = "libpng cannot write the picture";
    return false;
  }
  png_set_write_fn(png, &out, AppendPngBytes, NoFlush);
  // Bit depth 1: in grey, 0 is black and 1 is white, so lit pixels come out white; with a palette,
  // each bit indexes the palette.
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 1,
               palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (palette) {
    png_color colours[2] = {{palette[0].r, palette[0].g, palette[0].b},
                            {palette[1].r, palette[1].g, palette[1].b}};
    png_set_PLTE(png, info, colours, 2);
  }
  // Row filters do not help 1-bit rows; without them, and with quick
  // compression, a full screen takes a millisecond and stays small.
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_set_compression_level(png, 1);
  // The whole image is handed over at once and written in one call with no transforms.
  png_set_rows(png, info, row_pointers.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool EncodePng(const Bitmap& image, std::vector<std::uint8_t>& out, std::string& error) {
  return EncodeTwoLevelPng(image, nullptr, out, error);
}

bool EncodePalettePng(const Bitmap& image, PngColour unlit, PngColour lit,
                      std::vector<std::uint8_t>& out, std::string& error) {
  // Index 0 is for unlit bits and index 1 for lit ones, matching the bit values.
  const PngColour palette[2] = {unlit, lit};
  return EncodeTwoLevelPng(image, palette, out, error);
}

// The header reads "P4\n640 200\n" for a CGA screen; PBM's 1 bits are black, so lit pixels appear
// black.
std::vector<std::uint8_t> EncodePbm(const Bitmap& image) {
  std::string head =
      "P4\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n";
  std::vector<std::uint8_t> pbm(head.begin(), head.end());
  std::vector<std::uint8_t> rows = ClearedRows(image);
  pbm.insert(pbm.end(), rows.begin(), rows.end());
  return pbm;
}

}  // namespace pic
