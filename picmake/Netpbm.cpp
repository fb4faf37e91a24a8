#include "picmake/Netpbm.h"

namespace {

// Far above any picture picmake takes, and far from overflow when multiplied.
constexpr std::size_t kMaxDimension = std::size_t{1} << 24;

struct Cursor {
  const std::vector<std::uint8_t>& data;
  std::size_t at = 0;

  bool AtEnd() const { return at >= data.size(); }
  std::uint8_t Peek() const { return data[at]; }
  std::size_t Left() const { return data.size() - at; }
};

bool IsSpace(std::uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsDigit(std::uint8_t c) {
  return c >= '0' && c <= '9';
}

// Blanks and comments ("#" to the end of the line) may stand between any two
// header fields, and between the samples of a plain image.
void SkipSpaceAndComments(Cursor& in) {
  while (!in.AtEnd()) {
    if (IsSpace(in.Peek())) {
      ++in.at;
    } else if (in.Peek() == '#') {
      while (!in.AtEnd() && in.Peek() != '\n' && in.Peek() != '\r') ++in.at;
    } else {
      return;
    }
  }
}

bool ReadNumber(Cursor& in, std::size_t limit, std::size_t& value) {
  SkipSpaceAndComments(in);
  if (in.AtEnd() || !IsDigit(in.Peek())) return false;
  value = 0;
  while (!in.AtEnd() && IsDigit(in.Peek())) {
    value = value * 10 + (in.Peek() - '0');
    if (value > limit) return false;
    ++in.at;
  }
  return true;
}

bool IsBitmap(char form) {
  return form == '1' || form == '4';
}

bool IsPlain(char form) {
  return form == '1' || form == '2' || form == '3';
}

// A PAM's BLACKANDWHITE tuples are 0 for black and 1 for white, the other
// way round from a PBM's bits, and are taken by their light like grey ones.
bool HasAlpha(const NetpbmHeader& header) {
  return header.depth == 2 || header.depth == 4;
}

// Turns samples into light. A table pays when the image holds more samples
// than the table has entries; a small 16-bit image would otherwise spend its
// time filling 65,536 entries it never reads.
class SampleLight {
 public:
  SampleLight(unsigned max_value, bool bitmap, std::size_t sample_count)
      : max_value_(max_value), bitmap_(bitmap) {
    if (sample_count <= max_value) return;
    table_.resize(std::size_t{max_value} + 1);
    for (unsigned v = 0; v <= max_value; ++v) table_[v] = Compute(v);
  }
  std::uint16_t operator()(unsigned sample) const {
    return table_.empty() ? Compute(sample) : table_[sample];
  }

 private:
  std::uint16_t Compute(unsigned sample) const {
    return bitmap_ ? (sample ? kFullLight : 0) : LightOfSrgb(sample, max_value_);
  }

  unsigned max_value_;
  bool bitmap_;
  std::vector<std::uint16_t> table_;
};

// Hands out the samples of the image in order, from text or from bytes.
class SampleReader {
 public:
  SampleReader(Cursor& in, const NetpbmHeader& header) : in_(in), header_(header) {
    if (header.form == '4') {
      row_bytes_ = (header.width + 7) / 8;
    } else if (!IsPlain(header.form)) {
      row_bytes_ = header.width * header.depth * (header.max_value > 255 ? 2 : 1);
    }
  }

  // Every plain sample takes at least one character, and raw rows their
  // bytes, so a short file is known before any memory is taken for it.
  bool DataIsLongEnough() const {
    if (IsPlain(header_.form)) return in_.Left() >= header_.width * header_.height * header_.depth;
    return in_.Left() >= row_bytes_ * header_.height;
  }

  bool Next(std::size_t x, std::size_t y, unsigned& sample, std::string& error) {
    if (IsPlain(header_.form)) return NextPlain(sample, error);
    const std::uint8_t* row = in_.data.data() + in_.at + y * row_bytes_;
    if (header_.form == '4') {
      sample = (row[x / 8] >> (7 - x % 8)) & 1;  // the row's pad bits are never read
      return true;
    }
    std::size_t i = x * header_.depth + channel_;
    channel_ = (channel_ + 1) % header_.depth;
    // Two bytes a sample, most significant first, when the maximum needs them.
    sample = header_.max_value > 255 ? (unsigned{row[2 * i]} << 8) | row[2 * i + 1] : row[i];
    if (sample > header_.max_value) {
      error = "a sample is above the maximum value " + std::to_string(header_.max_value);
      return false;
    }
    return true;
  }

 private:
  bool NextPlain(unsigned& sample, std::string& error) {
    SkipSpaceAndComments(in_);
    if (in_.AtEnd()) {
      error = "the image data ends early";
      return false;
    }
    if (header_.form == '1') {
      // Bitmap pixels need no blanks between them: "0110" is four pixels.
      std::uint8_t c = in_.data[in_.at++];
      if (c != '0' && c != '1') {
        error = "a plain PBM pixel must be 0 or 1";
        return false;
      }
      sample = c - '0';
      return true;
    }
    std::size_t value = 0;
    if (!ReadNumber(in_, header_.max_value, value)) {
      error =
          "a sample is not a number up to the maximum value " + std::to_string(header_.max_value);
      return false;
    }
    sample = static_cast<unsigned>(value);
    return true;
  }

  Cursor& in_;
  const NetpbmHeader& header_;
  std::size_t row_bytes_ = 0;
  std::size_t channel_ = 0;
};

// A PAM header is lines of a name and a value, up to ENDHDR:
//   WIDTH 227 / HEIGHT 149 / DEPTH 3 / MAXVAL 255 / TUPLTYPE RGB / ENDHDR
bool ReadPamHeader(Cursor& in, NetpbmHeader& header, std::string& error) {
  std::size_t width = 0, height = 0, depth = 0, max_value = 0;
  for (;;) {
    SkipSpaceAndComments(in);
    std::string name;
    while (!in.AtEnd() && !IsSpace(in.Peek())) name += static_cast<char>(in.data[in.at++]);
    if (name == "ENDHDR") break;
    bool ok = true;
    if (name == "WIDTH") {
      ok = ReadNumber(in, kMaxDimension, width);
    } else if (name == "HEIGHT") {
      ok = ReadNumber(in, kMaxDimension, height);
    } else if (name == "DEPTH") {
      ok = ReadNumber(in, 4, depth);
    } else if (name == "MAXVAL") {
      ok = ReadNumber(in, 65535, max_value);
    } else if (name == "TUPLTYPE") {
      while (!in.AtEnd() && in.Peek() != '\n') ++in.at;
    } else {
      error = name.empty() ? "the PAM header ends early" : "bad PAM header line '" + name + "'";
      return false;
    }
    if (!ok) {
      error = "bad PAM " + name + " (DEPTH 1 to 4, MAXVAL 1 to 65535)";
      return false;
    }
  }
  if (width == 0 || height == 0 || depth == 0 || max_value == 0) {
    error = "a PAM header without WIDTH, HEIGHT, DEPTH (1 to 4) and MAXVAL";
    return false;
  }
  // ENDHDR ends its line; the samples start on the next.
  if (in.AtEnd() || in.Peek() != '\n') {
    error = "no line end after the PAM header";
    return false;
  }
  ++in.at;
  header.width = width;
  header.height = height;
  header.depth = depth;
  header.max_value = static_cast<unsigned>(max_value);
  header.pixels_at = in.at;
  return true;
}

}  // namespace

bool LooksLikeNetpbm(const std::vector<std::uint8_t>& data) {
  return data.size() >= 3 && data[0] == 'P' && data[1] >= '1' && data[1] <= '7' &&
         (IsSpace(data[2]) || data[2] == '#');
}

bool ReadNetpbmHeader(const std::vector<std::uint8_t>& data, NetpbmHeader& header,
                      std::string& error) {
  if (!LooksLikeNetpbm(data)) {
    error = "not a netpbm image";
    return false;
  }
  header.form = static_cast<char>(data[1]);
  Cursor in{data, 2};
  if (header.form == '7') return ReadPamHeader(in, header, error);
  header.depth = header.form == '3' || header.form == '6' ? 3 : 1;
  if (!ReadNumber(in, kMaxDimension, header.width) ||
      !ReadNumber(in, kMaxDimension, header.height)) {
    error = "bad netpbm width or height";
    return false;
  }
  header.max_value = 1;
  if (!IsBitmap(header.form)) {
    std::size_t max_value = 0;
    if (!ReadNumber(in, 65535, max_value) || max_value == 0) {
      error = "bad netpbm maximum value (1 to 65535)";
      return false;
    }
    header.max_value = static_cast<unsigned>(max_value);
  }
  if (!IsPlain(header.form)) {
    // Exactly one whitespace character separates the header from raw pixels.
    if (in.AtEnd() || !IsSpace(in.Peek())) {
      error = "no whitespace after the netpbm header";
      return false;
    }
    ++in.at;
  }
  header.pixels_at = in.at;
  return true;
}

bool DecodeNetpbm(const std::vector<std::uint8_t>& data, const NetpbmHeader& header,
                  LightImage& image, std::string& error) {
  Cursor in{data, header.pixels_at};
  SampleReader samples(in, header);
  if (!samples.DataIsLongEnough()) {
    error = "the image data ends early";
    return false;
  }
  SampleLight light(header.max_value, IsBitmap(header.form),
                    header.width * header.height * header.depth);
  const bool colour = header.depth >= 3;
  const bool alpha = HasAlpha(header);
  image.width = header.width;
  image.height = header.height;
  image.light.resize(header.width * header.height);
  std::uint16_t* out = image.light.data();
  for (std::size_t y = 0; y < header.height; ++y) {
    for (std::size_t x = 0; x < header.width; ++x) {
      unsigned red = 0;
      if (!samples.Next(x, y, red, error)) return false;
      std::uint32_t pixel = light(red);
      if (colour) {
        unsigned green = 0;
        unsigned blue = 0;
        if (!samples.Next(x, y, green, error) || !samples.Next(x, y, blue, error)) return false;
        pixel = Luminance(pixel, light(green), light(blue));
      }
      if (alpha) {
        // Alpha is coverage, not light: linear in its samples.
        unsigned coverage = 0;
        if (!samples.Next(x, y, coverage, error)) return false;
        pixel = (pixel * coverage + header.max_value / 2) / header.max_value;
      }
      *out++ = static_cast<std::uint16_t>(pixel);
    }
  }
  return true;
}
