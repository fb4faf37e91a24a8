#include "picmake/ImageReader.h"

#include <fcntl.h>
#include <png.h>
#include <stb_image.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "common/FileCalls.h"
#include "pic/PicWalker.h"
#include "picmake/JpegReader.h"
#include "picmake/Netpbm.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

bool StartsWith(const Bytes& data, std::initializer_list<std::uint8_t> prefix) {
  return data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin());
}

constexpr const char* kNotAPicture =
    "not a picture picmake reads (PNG, JPEG, GIF, BMP, netpbm P1-P6 or PIC)";

bool CheckPixelCount(const ImageSize& size, std::size_t max_pixels, std::string& error) {
  if (size.width == 0 || size.height == 0) {
    error = "the image has no pixels";
    return false;
  }
  if (size.width > max_pixels / size.height) {
    error = "the image of " + std::to_string(size.width) + "x" + std::to_string(size.height) +
            " pixels is larger than the " + std::to_string(max_pixels) + " pixels picmake reads";
    return false;
  }
  return true;
}

bool AcceptPixelCount(std::size_t width, std::size_t height, std::size_t max_pixels,
                      std::string& error) {
  return CheckPixelCount({width, height}, max_pixels, error);
}

// libpng's simplified reader checks every chunk's CRC and honours the file's
// gamma; it hands out 8-bit sRGB samples, grey or colour, with alpha when
// the file has any (a tRNS chunk included). Its linear output is not used:
// it passes through 8-bit linear steps, which wipes out the dark greys.
struct PngImage {
  png_image image{};
  PngImage() { image.version = PNG_IMAGE_VERSION; }
  ~PngImage() { png_image_free(&image); }
};

bool ProbePng(const Bytes& data, ImageSize& size, std::string& error) {
  PngImage png;
  if (!png_image_begin_read_from_memory(&png.image, data.data(), data.size())) {
    error = std::string("bad PNG: ") + png.image.message;
    return false;
  }
  size = {png.image.width, png.image.height};
  return true;
}

// 8-bit sRGB samples a pixel: grey, grey and alpha, colour, or colour and
// alpha, the colours not multiplied by the alpha.
void LightFromSamples(const std::uint8_t* in, int channels, ImageSize size, LightImage& image) {
  image.width = size.width;
  image.height = size.height;
  image.light.resize(size.width * size.height);
  for (std::uint16_t& out : image.light) {
    std::uint16_t light =
        channels < 3 ? LightOfSrgb8(in[0])
                     : Luminance(LightOfSrgb8(in[0]), LightOfSrgb8(in[1]), LightOfSrgb8(in[2]));
    if (channels == 2 || channels == 4) light = OverDark(light, in[channels - 1]);
    out = light;
    in += channels;
  }
}

// GIF and BMP go through stb_image, which gives 8-bit sRGB samples:
// grey, grey and alpha, colour, or colour and alpha.
bool ProbeStb(const Bytes& data, ImageFormat format, ImageSize& size, std::string& error) {
  int width = 0;
  int height = 0;
  int channels = 0;
  if (!stbi_info_from_memory(data.data(), static_cast<int>(data.size()), &width, &height,
                             &channels)) {
    error = std::string("bad ") + ImageFormatName(format) + ": " + stbi_failure_reason();
    return false;
  }
  // A BMP whose rows run top row first stores a negative height; stb's
  // probe passes it on as it stands (its loader takes the magnitude and
  // turns the rows itself).
  std::int64_t rows = height;
  if (format == ImageFormat::kBmp && rows < 0) rows = -rows;
  size = {static_cast<std::size_t>(width), static_cast<std::size_t>(rows)};
  return true;
}

std::uint32_t U16At(const Bytes& data, std::size_t at) {
  return data[at] | (data[at + 1] << 8);
}

std::uint32_t U32At(const Bytes& data, std::size_t at) {
  return U16At(data, at) | (U16At(data, at + 2) << 16);
}

// stb_image reads missing bytes as zeros, so a cut BMP or GIF would come out
// as a whole picture with a black or empty end. These walks find the end of
// the data the first picture needs, and refuse a file that stops before it.

// An uncompressed BMP needs its pixel offset plus its rows, each padded to
// four bytes. (Compressed ones stb refuses anyway, or checks as it goes.)
bool BmpIsWhole(const Bytes& data) {
  if (data.size() < 26) return false;
  std::uint32_t pixels_at = U32At(data, 10);
  std::uint32_t header_size = U32At(data, 14);
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint32_t bits = 0;
  std::uint32_t compression = 0;
  if (header_size == 12) {
    width = U16At(data, 18);
    height = U16At(data, 20);
    bits = U16At(data, 24);
  } else {
    if (data.size() < 34) return false;
    width = U32At(data, 18);
    auto signed_height = static_cast<std::int32_t>(U32At(data, 22));  // negative: top row first
    height = signed_height < 0 ? 0 - static_cast<std::int64_t>(signed_height) : signed_height;
    bits = U16At(data, 28);
    compression = U32At(data, 30);
  }
  if (compression != 0 && compression != 3) return true;
  std::uint64_t row_bytes = (width * bits + 31) / 32 * 4;
  return std::uint64_t{pixels_at} + row_bytes * height <= data.size();
}

// Skips a GIF run of data sub-blocks (a length byte, that many bytes) up to
// and with its empty closing block.
bool SkipGifSubBlocks(const Bytes& data, std::size_t& at) {
  while (at < data.size()) {
    std::size_t length = data[at++];
    if (length == 0) return true;
    at += length;
  }
  return false;
}

// A GIF needs its screen descriptor and colour table, and then every block up
// to the end of the first image's data.
bool GifIsWhole(const Bytes& data) {
  std::size_t at = 13;
  if (data.size() < at) return false;
  if (data[10] & 0x80) at += 3u << ((data[10] & 7) + 1);
  while (at < data.size()) {
    std::uint8_t kind = data[at++];
    if (kind == 0x21) {  // an extension: its label, then sub-blocks
      ++at;
      if (!SkipGifSubBlocks(data, at)) return false;
    } else if (kind == 0x2C) {  // the first image: descriptor, colours, code size, data
      if (at + 9 > data.size()) return false;
      std::uint8_t flags = data[at + 8];
      at += 9;
      if (flags & 0x80) at += 3u << ((flags & 7) + 1);
      ++at;
      return SkipGifSubBlocks(data, at);
    } else {
      return false;
    }
  }
  return false;
}

struct StbFree {
  void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

bool DecodeStb(const Bytes& data, ImageFormat format, std::size_t max_pixels, LightImage& image,
               std::string& error) {
  ImageSize size;
  if (!ProbeStb(data, format, size, error) || !CheckPixelCount(size, max_pixels, error))
    return false;
  bool whole = format == ImageFormat::kBmp   ? BmpIsWhole(data)
               : format == ImageFormat::kGif ? GifIsWhole(data)
                                             : true;
  if (!whole) {
    error = std::string("bad ") + ImageFormatName(format) + ": the file ends early";
    return false;
  }
  int width = 0;
  int height = 0;
  int channels = 0;
  std::unique_ptr<stbi_uc, StbFree> pixels(stbi_load_from_memory(
      data.data(), static_cast<int>(data.size()), &width, &height, &channels, 0));
  if (!pixels) {
    error = std::string("bad ") + ImageFormatName(format) + ": " + stbi_failure_reason();
    return false;
  }
  // The decoder settles the size anew; it must be the size checked above.
  if (static_cast<std::size_t>(width) != size.width ||
      static_cast<std::size_t>(height) != size.height || channels < 1 || channels > 4) {
    error = std::string("bad ") + ImageFormatName(format) + ": inconsistent header";
    return false;
  }
  LightFromSamples(pixels.get(), channels, size, image);
  return true;
}

// A 16-bit file is read as 16-bit linear light, colours already multiplied
// by their alpha, which is composition over the dark screen. (Its 8-bit
// output is wrong for interlaced 16-bit files in libpng 1.6.39, and the
// linear form keeps the file's precision anyway.)
bool FinishLinearPng(png_image& png, int channels, ImageSize size, LightImage& image,
                     std::string& error) {
  std::vector<std::uint16_t> samples(PNG_IMAGE_SIZE(png) / 2);
  if (!png_image_finish_read(&png, nullptr, samples.data(), 0, nullptr)) {
    error = std::string("bad PNG: ") + png.message;
    return false;
  }
  image.width = size.width;
  image.height = size.height;
  image.light.resize(size.width * size.height);
  const std::uint16_t* in = samples.data();
  for (std::uint16_t& out : image.light) {
    out = channels < 3 ? in[0] : Luminance(in[0], in[1], in[2]);
    in += channels;
  }
  return true;
}

bool DecodePng(const Bytes& data, std::size_t max_pixels, LightImage& image, std::string& error) {
  PngImage png;
  if (!png_image_begin_read_from_memory(&png.image, data.data(), data.size())) {
    error = std::string("bad PNG: ") + png.image.message;
    return false;
  }
  ImageSize size{png.image.width, png.image.height};
  if (!CheckPixelCount(size, max_pixels, error)) return false;
  // Without a gAMA or sRGB chunk libpng takes 16-bit samples as linear;
  // they are sRGB like the 8-bit ones.
  png.image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  png_uint_32 format =
      png.image.format & (PNG_FORMAT_FLAG_COLOR | PNG_FORMAT_FLAG_ALPHA | PNG_FORMAT_FLAG_LINEAR);
  png.image.format = format;
  int channels = static_cast<int>(PNG_IMAGE_PIXEL_CHANNELS(format));
  if (format & PNG_FORMAT_FLAG_LINEAR)
    return FinishLinearPng(png.image, channels, size, image, error);
  Bytes samples(PNG_IMAGE_SIZE(png.image));
  if (!png_image_finish_read(&png.image, nullptr, samples.data(), 0, nullptr)) {
    error = std::string("bad PNG: ") + png.image.message;
    return false;
  }
  LightFromSamples(samples.data(), channels, size, image);
  return true;
}

bool ProbeNetpbm(const Bytes& data, ImageSize& size, std::string& error) {
  NetpbmHeader header;
  if (!ReadNetpbmHeader(data, header, error)) return false;
  size = {header.width, header.height};
  return true;
}

}  // namespace

const char* ImageFormatName(ImageFormat format) {
  switch (format) {
    case ImageFormat::kPng:
      return "PNG";
    case ImageFormat::kJpeg:
      return "JPEG";
    case ImageFormat::kGif:
      return "GIF";
    case ImageFormat::kBmp:
      return "BMP";
    case ImageFormat::kNetpbm:
      return "netpbm";
    case ImageFormat::kUnknown:
      break;
  }
  return "unknown";
}

ImageFormat SniffImageFormat(const Bytes& data) {
  if (StartsWith(data, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return ImageFormat::kPng;
  if (StartsWith(data, {0xFF, 0xD8, 0xFF})) return ImageFormat::kJpeg;
  if (StartsWith(data, {'G', 'I', 'F', '8', '7', 'a'}) ||
      StartsWith(data, {'G', 'I', 'F', '8', '9', 'a'}))
    return ImageFormat::kGif;
  if (StartsWith(data, {'B', 'M'})) return ImageFormat::kBmp;
  if (LooksLikeNetpbm(data)) return ImageFormat::kNetpbm;
  return ImageFormat::kUnknown;
}

bool ProbeImage(const Bytes& data, ImageSize& size, std::string& error) {
  ImageFormat format = SniffImageFormat(data);
  switch (format) {
    case ImageFormat::kPng:
      return ProbePng(data, size, error);
    case ImageFormat::kJpeg:
      return ProbeJpeg(data, size.width, size.height, error);
    case ImageFormat::kGif:
    case ImageFormat::kBmp:
      return ProbeStb(data, format, size, error);
    case ImageFormat::kNetpbm:
      return ProbeNetpbm(data, size, error);
    case ImageFormat::kUnknown:
      break;
  }
  error = kNotAPicture;
  return false;
}

bool DecodeImage(const Bytes& data, std::size_t max_pixels, LightImage& image, std::string& error) {
  ImageFormat format = SniffImageFormat(data);
  switch (format) {
    case ImageFormat::kPng:
      return DecodePng(data, max_pixels, image, error);
    case ImageFormat::kJpeg:
      return DecodeJpeg(data, AcceptPixelCount, max_pixels, image, error);
    case ImageFormat::kGif:
    case ImageFormat::kBmp:
      return DecodeStb(data, format, max_pixels, image, error);
    case ImageFormat::kNetpbm: {
      NetpbmHeader header;
      return ReadNetpbmHeader(data, header, error) &&
             CheckPixelCount({header.width, header.height}, max_pixels, error) &&
             DecodeNetpbm(data, header, image, error);
    }
    case ImageFormat::kUnknown:
      break;
  }
  error = kNotAPicture;
  return false;
}

bool ReadInputFile(const std::string& path, std::size_t max_bytes, bool pictures_only, Bytes& data,
                   std::string& error, std::size_t max_pic_bytes) {
  int fd = OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  // Closed on every way out; the way out with the data reports a failed close.
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) close(fd);
    }
    int Close() { return CloseReporting(std::exchange(fd, -1)); }
  } closer{fd};
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    error = std::strerror(errno);
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    error = std::strerror(EISDIR);
    return false;
  }
  // Until its first bytes are seen, a file may be a PIC file and so up to
  // the larger limit.
  const bool pics_too = pictures_only && max_pic_bytes > 0;
  std::size_t limit = pics_too ? std::max(max_bytes, max_pic_bytes) : max_bytes;
  auto too_long = [&limit] {
    return "larger than the " + std::to_string(limit) + " bytes read of a picture";
  };
  if (S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) > limit) {
    error = too_long();
    return false;
  }
  data.clear();
  bool sniffed = !pictures_only;
  std::size_t chunk = 1 << 16;
  for (;;) {
    std::size_t at = data.size();
    data.resize(at + chunk);
    ssize_t got = read(fd, data.data() + at, chunk);
    if (got < 0 && errno == EINTR) {
      data.resize(at);
      continue;
    }
    if (got < 0) {
      error = std::string("read error: ") + std::strerror(errno);
      return false;
    }
    data.resize(at + static_cast<std::size_t>(got));
    if (got == 0) break;
    // A stream that is plainly no picture is not read to its end.
    if (!sniffed && data.size() >= kSniffBytes) {
      if (SniffImageFormat(data) != ImageFormat::kUnknown) {
        limit = max_bytes;
      } else if (!pics_too || !StartsLikePic(data.data(), data.size())) {
        error = kNotAPicture;
        return false;
      }
      sniffed = true;
    }
    if (data.size() > limit) {
      error = too_long();
      return false;
    }
    if (chunk < (std::size_t{1} << 24)) chunk *= 2;
  }
  if (int failure = closer.Close()) {
    error = std::string("read error: ") + std::strerror(failure);
    return false;
  }
  return true;
}
