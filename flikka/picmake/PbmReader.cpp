#include "flikka/picmake/PbmReader.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Larger images cannot be described by a block's 16-bit size words anyway;
// the limit keeps the arithmetic below far from overflow.
constexpr std::size_t kMaxDimension = 65536;

struct Cursor {
  const std::vector<std::uint8_t>& data;
  std::size_t at = 0;

  bool AtEnd() const { return at >= data.size(); }
  std::uint8_t Peek() const { return data[at]; }
  std::size_t Left() const { return data.size() - at; }
};

bool IsPbmSpace(std::uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Blanks and comments ("#" to the end of the line) may stand between any
// two header fields, and between the pixels of a plain image.
void SkipSpaceAndComments(Cursor& in) {
  while (!in.AtEnd()) {
    if (IsPbmSpace(in.Peek())) {
      ++in.at;
    } else if (in.Peek() == '#') {
      while (!in.AtEnd() && in.Peek() != '\n' && in.Peek() != '\r') ++in.at;
    } else {
      return;
    }
  }
}

bool ReadDimension(Cursor& in, std::size_t& value) {
  SkipSpaceAndComments(in);
  if (in.AtEnd() || in.Peek() < '0' || in.Peek() > '9') return false;
  value = 0;
  while (!in.AtEnd() && in.Peek() >= '0' && in.Peek() <= '9') {
    value = value * 10 + (in.Peek() - '0');
    if (value > kMaxDimension) return false;
    ++in.at;
  }
  return true;
}

void SetPixel(Bitmap& image, std::size_t x, std::size_t y) {
  std::size_t row_bytes = (image.width + 7) / 8;
  image.rows[y * row_bytes + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
}

bool ReadPlainPixels(Cursor& in, Bitmap& image, std::string& error) {
  // Every pixel takes at least one character, so a short file is known
  // before any memory is taken for it.
  if (in.Left() < image.width * image.height) {
    error = "the image data ends early";
    return false;
  }
  image.rows.assign(((image.width + 7) / 8) * image.height, 0);
  for (std::size_t y = 0; y < image.height; ++y) {
    for (std::size_t x = 0; x < image.width; ++x) {
      SkipSpaceAndComments(in);
      if (in.AtEnd()) {
        error = "the image data ends early";
        return false;
      }
      std::uint8_t c = in.data[in.at++];
      if (c != '0' && c != '1') {
        error = "a plain PBM pixel must be 0 or 1";
        return false;
      }
      if (c == '1') SetPixel(image, x, y);
    }
  }
  return true;
}

bool ReadRawPixels(Cursor& in, Bitmap& image, std::string& error) {
  // Exactly one whitespace character separates the height from the pixels.
  if (in.AtEnd() || !IsPbmSpace(in.Peek())) {
    error = "no whitespace after the image height";
    return false;
  }
  ++in.at;
  std::size_t row_bytes = (image.width + 7) / 8;
  std::size_t size = row_bytes * image.height;
  if (in.Left() < size) {
    error = "the image data ends early";
    return false;
  }
  image.rows.assign(in.data.begin() + in.at, in.data.begin() + in.at + size);
  // The pad bits at the end of each row are undefined in PBM.
  std::size_t used_bits = image.width % 8;
  if (used_bits != 0) {
    auto mask = static_cast<std::uint8_t>(0xFF << (8 - used_bits));
    for (std::size_t y = 0; y < image.height; ++y)
      image.rows[y * row_bytes + row_bytes - 1] &= mask;
  }
  return true;
}

bool ParsePbm(const std::vector<std::uint8_t>& data, Bitmap& image, std::string& error) {
  Cursor in{data};
  if (data.size() < 2 || data[0] != 'P' || (data[1] != '1' && data[1] != '4')) {
    error = "not a PBM image (P1 or P4)";
    return false;
  }
  bool plain = data[1] == '1';
  in.at = 2;
  if (!ReadDimension(in, image.width) || !ReadDimension(in, image.height)) {
    error = "bad PBM width or height";
    return false;
  }
  if (image.width == 0 || image.height == 0) {
    error = "the image has no pixels";
    return false;
  }
  return plain ? ReadPlainPixels(in, image, error) : ReadRawPixels(in, image, error);
}

}  // namespace

bool ReadPbmFile(const std::string& path, Bitmap& image, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = std::strerror(errno);
    return false;
  }
  std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(file)),
                                 std::istreambuf_iterator<char>());
  if (file.bad()) {
    error = "read error";
    return false;
  }
  return ParsePbm(data, image, error);
}
