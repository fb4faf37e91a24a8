#include "picmake/BmpReader.h"

#include "picmake/PixbufLight.h"

namespace {

std::uint32_t U16At(const std::vector<std::uint8_t>& data, std::size_t at) {
  return data[at] | (data[at + 1] << 8);
}

std::uint32_t U32At(const std::vector<std::uint8_t>& data, std::size_t at) {
  return U16At(data, at) | (U16At(data, at + 2) << 16);
}

// gdk-pixbuf makes up the rows a cut file lacks, so the end of the pixel
// data is found here and a file that stops before it refused. Uncompressed
// rows are padded to four bytes each.
bool RowsAreWhole(const std::vector<std::uint8_t>& data, std::size_t pixels_at, std::size_t width,
                  std::size_t height, std::uint32_t bits) {
  const std::uint64_t row_bytes = (std::uint64_t{width} * bits + 31) / 32 * 4;
  return pixels_at <= data.size() && row_bytes * height <= data.size() - pixels_at;
}

// RLE data is pairs of bytes: a count and a colour, or 0 and an escape: 0
// ends a row, 1 ends the picture, 2 moves by the next two bytes, and 3 to
// 255 are that many pixels stored as they are, padded to two bytes. A whole
// file reaches the end-of-picture escape.
bool RunsAreWhole(const std::vector<std::uint8_t>& data, std::size_t at, bool four_bits) {
  while (at + 2 <= data.size()) {
    const std::uint8_t count = data[at];
    const std::uint8_t code = data[at + 1];
    at += 2;
    if (count != 0 || code == 0) continue;
    if (code == 1) return true;
    if (code == 2) {
      at += 2;
      continue;
    }
    const std::size_t bytes = four_bits ? (code + 1u) / 2 : code;
    at += (bytes + 1) / 2 * 2;
  }
  return false;
}

}  // namespace

// The header is read here only for its size, so that a damaged one is named
// plainly: the old OS/2 header holds 16-bit sides, the Windows ones signed
// 32-bit sides, a negative height meaning rows from the top.
bool ProbeBmp(const std::vector<std::uint8_t>& data, std::size_t& width, std::size_t& height,
              std::string& error) {
  if (data.size() < 26) {
    error = "bad BMP: the file ends early";
    return false;
  }
  if (U32At(data, 14) == 12) {
    width = U16At(data, 18);
    height = U16At(data, 20);
    return true;
  }
  if (data.size() < 30) {
    error = "bad BMP: the file ends early";
    return false;
  }
  const auto signed_width = static_cast<std::int32_t>(U32At(data, 18));
  const auto signed_height = static_cast<std::int32_t>(U32At(data, 22));
  if (signed_width < 0) {
    error = "bad BMP: a negative width (" + std::to_string(signed_width) + ")";
    return false;
  }
  width = static_cast<std::size_t>(signed_width);
  height = signed_height < 0
               ? std::size_t{0} - static_cast<std::size_t>(std::int64_t{signed_height})
               : static_cast<std::size_t>(signed_height);
  return true;
}

bool BmpIsWhole(const std::vector<std::uint8_t>& data, std::size_t width, std::size_t height) {
  const std::size_t pixels_at = U32At(data, 10);
  if (U32At(data, 14) == 12) return RowsAreWhole(data, pixels_at, width, height, U16At(data, 24));
  if (data.size() < 34) return false;
  const std::uint32_t bits = U16At(data, 28);
  switch (U32At(data, 30)) {
    case 1:  // RLE8
      return RunsAreWhole(data, pixels_at, false);
    case 2:  // RLE4
      return RunsAreWhole(data, pixels_at, true);
    case 0:  // as they are
    case 3:  // bit fields
    case 6:  // bit fields with alpha
      return RowsAreWhole(data, pixels_at, width, height, bits);
    default:  // JPEG or PNG inside: their own decoders find a cut
      return true;
  }
}

namespace {

// A file of 16 bits a pixel or more may carry a palette, for displays of
// fewer colours, between its header (and bit masks) and its pixels, which
// the pixel offset finds. gdk-pixbuf refuses or misplaces the pixels of
// such a file, so it is given the file without the palette.
std::vector<std::uint8_t> WithoutPalette(const std::vector<std::uint8_t>& data) {
  const std::size_t header_size = U32At(data, 14);
  if (header_size < 40 || data.size() < 54 || U16At(data, 28) < 16 || U32At(data, 46) == 0)
    return {};
  const std::uint32_t compression = U32At(data, 30);
  // Masks after a 40-byte header: three for bit fields, four with alpha.
  const std::size_t masks = header_size > 40   ? 0
                            : compression == 3 ? 12
                            : compression == 6 ? 16
                                               : 0;
  const std::size_t kept = 14 + header_size + masks;
  const std::size_t pixels_at = U32At(data, 10);
  if (pixels_at < kept || pixels_at > data.size()) return {};
  std::vector<std::uint8_t> bare(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(kept));
  bare.insert(bare.end(), data.begin() + static_cast<std::ptrdiff_t>(pixels_at), data.end());
  auto put32 = [&bare](std::size_t at, std::size_t value) {
    for (int i = 0; i < 4; ++i) bare[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  put32(2, bare.size());
  put32(10, kept);
  put32(46, 0);  // colours used
  return bare;
}

}  // namespace

bool DecodeBmp(const std::vector<std::uint8_t>& data, LightImage& image, std::string& error) {
  std::size_t width = 0;
  std::size_t height = 0;
  if (!ProbeBmp(data, width, height, error)) return false;
  // The decoder reserves room for the information header as its size field
  // says before reading it, so a size past the file's end is refused here.
  const std::uint32_t header_size = U32At(data, 14);
  if (header_size > data.size() - 14) {
    error = "bad BMP: an information header of " + std::to_string(header_size) +
            " bytes, more than the file holds";
    return false;
  }
  // The size of the pixel data follows from the bits a pixel, so a file
  // with a number no BMP has is named for it, not taken as cut short.
  const std::uint32_t bits = U32At(data, 14) == 12 ? U16At(data, 24) : U16At(data, 28);
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    error = "bad BMP: " + std::to_string(bits) + " bits a pixel (BMP has 1, 2, 4, 8, 16, 24 or 32)";
    return false;
  }
  // Four bytes a colour: a palette larger than the file is damage, and the
  // decoder would reserve room for all of it before finding out.
  if (U32At(data, 14) >= 40 && data.size() >= 50 && U32At(data, 46) > data.size() / 4) {
    error = "bad BMP: a palette of " + std::to_string(U32At(data, 46)) +
            " colours, more than the file holds";
    return false;
  }
  if (!BmpIsWhole(data, width, height)) {
    error = "bad BMP: the file ends early";
    return false;
  }
  const std::vector<std::uint8_t> bare = WithoutPalette(data);
  return DecodeWithPixbuf(bare.empty() ? data : bare, "bmp", "BMP", image, error);
}
