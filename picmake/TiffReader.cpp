/*
 * Reads TIFF files from memory through libtiff client callbacks over a MemoryFile that holds the
 * buffer, the current offset and libtiff's first error message. OpenTiff installs error and
 * warning handlers for that one handle with the MemoryFile as their user data, so each caller
 * declares the MemoryFile before the handle and it outlives the handle. ReadPage checks a page's
 * size, then has libtiff's RGBA reader fill a raster from the top-left, which is mapped to light.
 * DecodeTiffPages steps through the pages and also fails when any error was recorded along the
 * way.
 */
#include "picmake/TiffReader.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct MemoryFile {
  const Bytes* data = nullptr;
  toff_t at = 0;
  std::string fault;  // libtiff's first error message
};

tmsize_t ReadMemory(thandle_t handle, void* into, tmsize_t size) {
  auto* file = static_cast<MemoryFile*>(handle);
  // A seek may have left the offset past the end; nothing is then left to read.
  const toff_t left = file->at < file->data->size() ? file->data->size() - file->at : 0;
  // A negative size reads nothing; the copy is cut to what remains, and the offset moves by what
  // was copied.
  const auto count = std::min<toff_t>(left, static_cast<toff_t>(std::max<tmsize_t>(size, 0)));
  if (count > 0) std::memcpy(into, file->data->data() + file->at, count);
  file->at += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t WriteNothing(thandle_t, void*, tmsize_t) {
  // The file is opened read-only, and any write reports failure.
  return -1;
}

toff_t SeekMemory(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(handle);
  if (whence == SEEK_CUR) offset += file->at;
  if (whence == SEEK_END) offset += file->data->size();
  // Any offset is taken, even past the end, where reads then return 0 bytes.
  file->at = offset;
  return offset;
}

int CloseNothing(thandle_t) {
  return 0;
}

toff_t MemorySize(thandle_t handle) {
  return static_cast<MemoryFile*>(handle)->data->size();
}

int KeepError(TIFF*, void* user, const char*, const char* format, va_list args) {
  auto* file = static_cast<MemoryFile*>(user);
  // Only the first message is kept, and later ones are dropped.
  if (file->fault.empty()) {
    char text[512];
    // vsnprintf cuts a longer message to 511 characters.
    std::vsnprintf(text, sizeof text, format, args);
    file->fault = text;
  }
  // Returning nonzero tells libtiff the error was handled here, so its global handler is not
  // called.
  return 1;
}

// Warnings (an unknown tag, say) are libtiff's notes on a picture it reads.
int DropWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

struct CloseTiff {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, CloseTiff>;

TiffHandle OpenTiff(const Bytes& data, MemoryFile& file, std::string& error) {
  file.data = &data;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, KeepError, &file);
  TIFFOpenOptionsSetWarningHandlerExtR(options, DropWarning, &file);
  // Mode "rm" opens for reading without memory mapping, matching the null map and unmap callbacks.
  TiffHandle tiff(TIFFClientOpenExt("picture", "rm", &file, ReadMemory, WriteNothing, SeekMemory,
                                    CloseNothing, MemorySize, nullptr, nullptr, options));
  TIFFOpenOptionsFree(options);
  if (!tiff) error = "bad TIFF: " + (file.fault.empty() ? std::string("unreadable") : file.fault);
  return tiff;
}

bool PageSize(TIFF* tiff, std::size_t& width, std::size_t& height) {
  std::uint32_t stored_width = 0;
  std::uint32_t stored_height = 0;
  // Both the width and the length tag must be present.
  if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &stored_width) ||
      !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &stored_height))
    return false;
  width = stored_width;
  height = stored_height;
  return true;
}

// libtiff's RGBA reader hands out colours multiplied by their alpha, which
// is what composing over the dark screen asks for, but in the file's
// encoding: the colour is divided out again and its light multiplied.
std::uint16_t LightOfRgba(std::uint32_t pixel) {
  const std::uint32_t alpha = TIFFGetA(pixel);
  auto channel = [alpha](std::uint32_t premultiplied) {
    // Opaque pixels need no division, and alpha 0 would divide by zero, so both pass the stored
    // value through.
    if (alpha == 255 || alpha == 0) return LightOfSrgb8(static_cast<std::uint8_t>(premultiplied));
    return LightOfSrgb8(static_cast<std::uint8_t>(
        std::min<std::uint32_t>(255, (premultiplied * 255 + alpha / 2) / alpha)));
  };
  const std::uint16_t light =
      Luminance(channel(TIFFGetR(pixel)), channel(TIFFGetG(pixel)), channel(TIFFGetB(pixel)));
  // Opaque pixels skip the darkening.
  return alpha == 255 ? light : OverDark(light, static_cast<std::uint8_t>(alpha));
}

bool ReadPage(TIFF* tiff, MemoryFile& file, std::size_t max_pixels, LightImage& page,
              std::string& error) {
  std::size_t width = 0;
  std::size_t height = 0;
  if (!PageSize(tiff, width, height)) {
    error = "bad TIFF: a page without a width or height";
    return false;
  }
  if (width == 0 || height == 0) {
    error = "the image has no pixels";
    return false;
  }
  // Dividing avoids overflowing width times height: with a limit of 100 and a height of 30, 100/30
  // is 3, so a width of 4 (120 pixels) is refused and 3 (90) taken.
  if (width > max_pixels / height) {
    error = "the image of " + std::to_string(width) + "x" + std::to_string(height) +
            " pixels is larger than the " + std::to_string(max_pixels) + " pixels picmake reads";
    return false;
  }
  char why[1024] = "";
  // `why` receives libtiff's reason when the page's form cannot go through the RGBA reader.
  if (!TIFFRGBAImageOK(tiff, why)) {
    error = std::string("bad TIFF: ") + why;
    return false;
  }
  // Rows from the top, whichever way the file stores them.
  std::vector<std::uint32_t> raster(width * height);
  // The last argument 0 keeps reading past a damaged part; its errors land in `file.fault`, which
  // the caller checks.
  if (!TIFFReadRGBAImageOriented(tiff, static_cast<std::uint32_t>(width),
                                 static_cast<std::uint32_t>(height), raster.data(),
                                 ORIENTATION_TOPLEFT, 0)) {
    error = "bad TIFF: " + (file.fault.empty() ? std::string("unreadable") : file.fault);
    return false;
  }
  page.width = width;
  page.height = height;
  page.light.resize(raster.size());
  // Each packed pixel becomes one light value.
  std::transform(raster.begin(), raster.end(), page.light.begin(), LightOfRgba);
  return true;
}

}  // namespace

bool ProbeTiff(const Bytes& data, std::size_t& width, std::size_t& height, std::string& error) {
  MemoryFile file;
  TiffHandle tiff = OpenTiff(data, file, error);
  if (!tiff) return false;
  if (!PageSize(tiff.get(), width, height)) {
    error = "bad TIFF: a page without a width or height";
    return false;
  }
  return true;
}

bool DecodeTiffPages(const Bytes& data, std::size_t max_pixels, const TakeFrame& take_page,
                     std::string& error, bool first_only) {
  MemoryFile file;
  TiffHandle tiff = OpenTiff(data, file, error);
  if (!tiff) return false;
  do {
    LightImage page;
    if (!ReadPage(tiff.get(), file, max_pixels, page, error)) return false;
    // A TIFF page is never marked as repeating the one before.
    take_page(page, false);
  } while (!first_only && TIFFReadDirectory(tiff.get()));
  // A recorded error fails the whole decode, though the pages read so far have already been handed
  // out.
  if (!file.fault.empty()) {
    error = "bad TIFF: " + file.fault;
    return false;
  }
  return true;
}

std::size_t CountTiffPages(const Bytes& data) {
  MemoryFile file;
  std::string error;
  TiffHandle tiff = OpenTiff(data, file, error);
  // A file that cannot be opened counts 0 pages.
  return tiff ? TIFFNumberOfDirectories(tiff.get()) : 0;
}
