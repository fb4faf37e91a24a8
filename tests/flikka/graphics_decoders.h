#pragma once

// Small decoders for what flikka writes to a terminal: they turn the bytes
// back into what a terminal would show, so tests can compare pixels instead
// of escape sequences.

#include <png.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace flikka_graphics_test {

struct Colour {
  int r = -1, g = -1, b = -1;  // -1: never painted (transparent)
  bool operator==(const Colour&) const = default;
};

// An image as the terminal holds it, with where its top-left corner went.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<Colour> pixels;
  int column = 0;  // cell, from 0
  int row = 0;
  int x_offset = 0;  // pixels inside that cell
  int y_offset = 0;
  Colour At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The cursor position of the last ESC [ row ; col H before `end`.
inline void LastCursorMove(std::string_view text, std::size_t end, int& row, int& column) {
  const std::size_t at = text.rfind("\x1b[", end);
  row = column = 0;
  if (at == std::string_view::npos) return;
  int r = 0, c = 0;
  if (std::sscanf(std::string(text.substr(at, 16)).c_str(), "\x1b[%d;%dH", &r, &c) == 2) {
    row = r - 1;
    column = c - 1;
  }
}

inline std::string DecodeBase64(std::string_view text) {
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') {
      v = c - 'A';
    } else if (c >= 'a' && c <= 'z') {
      v = c - 'a' + 26;
    } else if (c >= '0' && c <= '9') {
      v = c - '0' + 52;
    } else if (c == '+') {
      v = 62;
    } else if (c == '/') {
      v = 63;
    } else {
      continue;  // '=' padding
    }
    bits = bits << 6 | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

// A PNG file in memory as RGB pixels; false when libpng refuses it.
inline bool DecodePng(const std::string& file, Image& image) {
  png_image png = {};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, file.data(), file.size())) return false;
  png.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) return false;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    image.pixels[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
  }
  return true;
}

// The images a terminal speaking the PNG graphics protocol holds, by id,
// after the commands in the text fed so far. Errors (a command it would
// refuse) are counted.
struct KittyTerminal {
  std::map<int, Image> images;
  std::vector<Image> history;  // every image transmitted, in order
  int errors = 0;
  std::string carry;  // an unfinished chunked transfer: its keys and data
  std::map<std::string, std::string> carry_keys;

  static std::map<std::string, std::string> Keys(std::string_view text) {
    std::map<std::string, std::string> keys;
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t comma = text.find(',', pos);
      if (comma == std::string_view::npos) comma = text.size();
      const std::string_view item = text.substr(pos, comma - pos);
      const std::size_t eq = item.find('=');
      if (eq != std::string_view::npos) {
        keys[std::string(item.substr(0, eq))] = std::string(item.substr(eq + 1));
      }
      pos = comma + 1;
    }
    return keys;
  }

  void Finish() {
    Image image;
    if (carry_keys["f"] != "100" || !DecodePng(DecodeBase64(carry), image)) ++errors;
    image.row = carry_row;
    image.column = carry_column;
    if (carry_keys.count("X")) image.x_offset = std::stoi(carry_keys["X"]);
    if (carry_keys.count("Y")) image.y_offset = std::stoi(carry_keys["Y"]);
    images[std::stoi(carry_keys["i"])] = image;
    history.push_back(image);
    carry.clear();
    carry_keys.clear();
  }

  void Feed(std::string_view text) {
    std::size_t pos = 0;
    while ((pos = text.find("\x1b_G", pos)) != std::string_view::npos) {
      const std::size_t end = text.find("\x1b\\", pos);
      if (end == std::string_view::npos) {
        ++errors;
        return;
      }
      const std::size_t start = pos;
      const std::string_view body = text.substr(pos + 3, end - pos - 3);
      const std::size_t semi = body.find(';');
      auto keys = Keys(body.substr(0, semi));
      const std::string_view data =
          semi == std::string_view::npos ? std::string_view() : body.substr(semi + 1);
      pos = end + 2;
      if (!carry_keys.empty()) {
        // Continuation chunks carry only m (and q).
        if (keys.count("a") != 0) {
          ++errors;
          carry.clear();
          carry_keys.clear();
        } else {
          carry += data;
          if (keys["m"] != "1") Finish();
          continue;
        }
      }
      if (keys["a"] == "d") {
        // Deleting an image that is not there is no fault.
        if (keys["d"] != "I") ++errors;
        images.erase(std::stoi(keys["i"]));
      } else if (keys["a"] == "T") {
        carry = std::string(data);
        carry_keys = keys;
        LastCursorMove(text, start, carry_row, carry_column);
        if (keys["m"] != "1") Finish();
      } else if (keys["a"] != "q") {  // a query stores nothing
        ++errors;
      }
    }
  }
  int carry_row = 0, carry_column = 0;
};

// The first sixel image (ESC P ... q ... ESC \) from `from` on, as a
// terminal paints it; pixels no colour reached stay unpainted.
inline bool DecodeSixel(std::string_view text, Image& image, std::size_t from = 0) {
  const std::size_t start = text.find("\x1bP", from);
  if (start == std::string_view::npos) return false;
  const std::size_t q = text.find('q', start);
  const std::size_t end = text.find("\x1b\\", start);
  if (q == std::string_view::npos || end == std::string_view::npos) return false;
  LastCursorMove(text, start, image.row, image.column);
  std::map<int, Colour> registers;
  Colour current;
  int x = 0, band = 0;
  auto number = [&](std::size_t& i) {
    int n = 0;
    while (i < end && text[i] >= '0' && text[i] <= '9') n = n * 10 + (text[i++] - '0');
    return n;
  };
  auto paint = [&](char sixel, int count) {
    for (int k = 0; k < count; ++k, ++x) {
      for (int bit = 0; bit < 6; ++bit) {
        const int y = band * 6 + bit;
        if (((sixel - 0x3F) >> bit & 1) && x < image.width && y < image.height) {
          image.pixels[static_cast<std::size_t>(y) * image.width + x] = current;
        }
      }
    }
  };
  for (std::size_t i = q + 1; i < end;) {
    const char c = text[i];
    if (c == '"') {
      ++i;
      int values[4] = {};
      for (int k = 0; k < 4; ++k) {
        values[k] = number(i);
        if (i < end && text[i] == ';') ++i;
      }
      image.width = values[2];
      image.height = values[3];
      image.pixels.assign(static_cast<std::size_t>(image.width) * image.height, Colour{});
    } else if (c == '#') {
      ++i;
      const int n = number(i);
      if (i < end && text[i] == ';') {
        int values[4] = {};
        for (int k = 0; k < 4; ++k) {
          ++i;
          values[k] = number(i);
        }
        if (values[0] != 2) return false;
        registers[n] = {(values[1] * 255 + 50) / 100, (values[2] * 255 + 50) / 100,
                        (values[3] * 255 + 50) / 100};
      }
      current = registers[n];
    } else if (c == '$') {
      x = 0;
      ++i;
    } else if (c == '-') {
      x = 0;
      ++band;
      ++i;
    } else if (c == '!') {
      ++i;
      const int count = number(i);
      paint(text[i++], count);
    } else if (c >= 0x3F && c <= 0x7E) {
      paint(c, 1);
      ++i;
    } else {
      return false;
    }
  }
  return true;
}

// A character terminal: cursor moves, clears and UTF-8 characters, each
// cell holding the character last written to it.
struct CharTerminal {
  int columns, rows;
  std::vector<std::string> cells;
  int row = 0, column = 0;
  CharTerminal(int c, int r) : columns(c), rows(r), cells(static_cast<std::size_t>(c) * r, " ") {}

  void Feed(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
      if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
        std::size_t j = i + 2;
        while (j < text.size() &&
               ((text[j] >= '0' && text[j] <= '9') || text[j] == ';' || text[j] == '?')) {
          ++j;
        }
        const std::string params(text.substr(i + 2, j - i - 2));
        if (text[j] == 'H') {
          int r = 1, c = 1;
          std::sscanf(params.c_str(), "%d;%d", &r, &c);
          row = r - 1;
          column = c - 1;
        } else if (text[j] == 'J' && params == "2") {
          std::fill(cells.begin(), cells.end(), " ");
        }
        i = j + 1;
        continue;
      }
      std::size_t length = 1;
      const auto lead = static_cast<unsigned char>(text[i]);
      if (lead >= 0xF0) {
        length = 4;
      } else if (lead >= 0xE0) {
        length = 3;
      } else if (lead >= 0xC0) {
        length = 2;
      }
      if (row < rows && column < columns) {
        cells[static_cast<std::size_t>(row) * columns + column] =
            std::string(text.substr(i, length));
      }
      ++column;
      i += length;
    }
  }
  const std::string& Cell(int c, int r) const {
    return cells[static_cast<std::size_t>(r) * columns + c];
  }
};

}  // namespace flikka_graphics_test
