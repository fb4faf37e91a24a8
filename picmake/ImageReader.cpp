#include "picmake/ImageReader.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "common/FileCalls.h"
#include "pic/PicWalker.h"
#include "picmake/BmpReader.h"
#include "picmake/GifFrames.h"
#include "picmake/JpegReader.h"
#include "picmake/Netpbm.h"
#include "picmake/SvgReader.h"
#include "picmake/TiffReader.h"
#include "picmake/WebpReader.h"

using common::CloseReporting;
using common::OpenRetrying;
using pic::StartsLikePic;

namespace {

using Bytes = std::vector<std::uint8_t>;

bool StartsWith(const Bytes& data, std::initializer_list<std::uint8_t> prefix) {
  return data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin());
}

constexpr const char* kNotAPicture =
    "not a picture picmake reads (PNG, JPEG, GIF, BMP, TIFF, WebP, SVG, netpbm P1-P7 or PIC)";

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

// A decoder settles the size anew; it must be the size checked before.
bool SizeIs(const LightImage& image, const ImageSize& size, ImageFormat format,
            std::string& error) {
  if (image.width == size.width && image.height == size.height) return true;
  error = std::string("bad ") + ImageFormatName(format) + ": inconsistent header";
  return false;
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

// Whether the file states a gamma of its own, other than sRGB's: a gAMA
// chunk far from 1/2.2, with no sRGB or iCCP chunk before the pixels.
// libpng takes "sRGB" to be a plain 2.2 power, so 8-bit output of such a
// file is the 2.2 power of its light, which the sRGB curve read back makes
// up to eight steps too light in the darks (a linear file's first grey
// steps). Its 16-bit linear output is the file's light itself.
bool StatesOwnGamma(const Bytes& data) {
  bool own = false;
  for (std::size_t at = 8; at + 12 <= data.size();) {
    const std::size_t length = std::size_t{data[at]} << 24 | std::size_t{data[at + 1]} << 16 |
                               std::size_t{data[at + 2]} << 8 | data[at + 3];
    const std::string type(data.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           data.begin() + static_cast<std::ptrdiff_t>(at + 8));
    if (type == "IDAT" || type == "sRGB" || type == "iCCP") return type == "IDAT" && own;
    if (type == "gAMA" && length == 4 && at + 12 + 4 <= data.size()) {
      const std::size_t gamma = std::size_t{data[at + 8]} << 24 | std::size_t{data[at + 9]} << 16 |
                                std::size_t{data[at + 10]} << 8 | data[at + 11];
      own = gamma < 44000 || gamma > 47000;
    }
    if (length > data.size()) return false;
    at += 12 + length;
  }
  return false;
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
  if (StatesOwnGamma(data)) format |= PNG_FORMAT_FLAG_LINEAR;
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

// The GIF's logical screen, which every frame is composed on.
bool ProbeGif(const Bytes& data, ImageSize& size, std::string& error) {
  if (data.size() < 13) {
    error = "bad GIF: the file ends early";
    return false;
  }
  size = {std::size_t{data[6]} | std::size_t{data[7]} << 8,
          std::size_t{data[8]} | std::size_t{data[9]} << 8};
  return true;
}

// The first picture of a file of many, the screen checked before decoding.
bool DecodeFirst(const Bytes& data, ImageFormat format, std::size_t max_pixels, LightImage& image,
                 std::string& error) {
  ImageSize size;
  if (!ProbeImage(data, size, error) || !CheckPixelCount(size, max_pixels, error)) return false;
  bool taken = false;
  auto take = [&](const LightImage& first, bool) {
    image = first;
    taken = true;
  };
  const bool read =
      format == ImageFormat::kGif    ? DecodeGifFrames(data, max_pixels, take, error, true)
      : format == ImageFormat::kWebp ? DecodeWebpFrames(data, max_pixels, take, error, true)
                                     : DecodeTiffPages(data, max_pixels, take, error, true);
  return read && taken;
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
    case ImageFormat::kTiff:
      return "TIFF";
    case ImageFormat::kWebp:
      return "WebP";
    case ImageFormat::kSvg:
      return "SVG";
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
  // Intel or Motorola byte order, then 42 (43 for the 64-bit form).
  if (StartsWith(data, {'I', 'I', 42, 0}) || StartsWith(data, {'M', 'M', 0, 42}) ||
      StartsWith(data, {'I', 'I', 43, 0}) || StartsWith(data, {'M', 'M', 0, 43}))
    return ImageFormat::kTiff;
  if (data.size() >= 12 && StartsWith(data, {'R', 'I', 'F', 'F'}) &&
      std::equal(data.begin() + 8, data.begin() + 12, "WEBP"))
    return ImageFormat::kWebp;
  if (LooksLikeSvg(data)) return ImageFormat::kSvg;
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
      return ProbeGif(data, size, error);
    case ImageFormat::kBmp:
      return ProbeBmp(data, size.width, size.height, error);
    case ImageFormat::kNetpbm:
      return ProbeNetpbm(data, size, error);
    case ImageFormat::kTiff:
      return ProbeTiff(data, size.width, size.height, error);
    case ImageFormat::kWebp:
      return ProbeWebp(data, size.width, size.height, error);
    case ImageFormat::kSvg:
      return ProbeSvg(data, size.width, size.height, error);
    case ImageFormat::kUnknown:
      break;
  }
  error = kNotAPicture;
  return false;
}

bool DecodeImage(const Bytes& data, std::size_t max_pixels, LightImage& image, std::string& error,
                 std::string* warning, ImageSize target_size) {
  ImageFormat format = SniffImageFormat(data);
  ImageSize size;
  switch (format) {
    case ImageFormat::kPng:
      return DecodePng(data, max_pixels, image, error);
    case ImageFormat::kJpeg:
      return DecodeJpeg(data, AcceptPixelCount, max_pixels, image, error, warning,
                        target_size.width, target_size.height);
    case ImageFormat::kGif:
    case ImageFormat::kWebp:
    case ImageFormat::kTiff:
      return DecodeFirst(data, format, max_pixels, image, error);
    case ImageFormat::kBmp:
      return ProbeImage(data, size, error) && CheckPixelCount(size, max_pixels, error) &&
             DecodeBmp(data, image, error) && SizeIs(image, size, format, error);
    case ImageFormat::kSvg:
      if (target_size.width == 0 && !ProbeImage(data, target_size, error)) return false;
      return CheckPixelCount(target_size, max_pixels, error) &&
             DecodeSvg(data, target_size.width, target_size.height, image, error);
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

bool DecodeFrames(const Bytes& data, std::size_t max_pixels, const TakeFrame& take_frame,
                  std::string& error) {
  const ImageFormat format = SniffImageFormat(data);
  ImageSize size;
  if (!ProbeImage(data, size, error) || !CheckPixelCount(size, max_pixels, error)) return false;
  switch (format) {
    case ImageFormat::kGif:
      return DecodeGifFrames(data, max_pixels, take_frame, error);
    case ImageFormat::kWebp:
      return DecodeWebpFrames(data, max_pixels, take_frame, error, false);
    case ImageFormat::kTiff:
      return DecodeTiffPages(data, max_pixels, take_frame, error, false);
    default:
      break;
  }
  LightImage image;
  if (!DecodeImage(data, max_pixels, image, error)) return false;
  take_frame(image, false);
  return true;
}

std::size_t CountFrames(const Bytes& data) {
  switch (SniffImageFormat(data)) {
    case ImageFormat::kGif:
      return CountGifFrames(data);
    case ImageFormat::kWebp:
      return CountWebpFrames(data);
    case ImageFormat::kTiff:
      return CountTiffPages(data);
    default:
      return 1;
  }
}

bool CheckFrameWork(std::size_t frames, const ImageSize& size, std::string& error) {
  if (frames <= 1 || size.width == 0 || size.height == 0) return true;
  const std::size_t screen = size.width * size.height;
  if (frames <= kMaxFrameWork / screen) return true;
  error = std::to_string(frames) + " frames on a screen of " + std::to_string(size.width) + "x" +
          std::to_string(size.height) + " pixels are more than the " +
          std::to_string(kMaxFrameWork) +
          " pixels (frames times screen) picmake composes; without --frames the first is taken";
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
