/*
 * Turns an adapter's screen memory into image files and writes them to disk. PbmImage copies each
 * scan line's bytes in order into one bitmap and encodes it as PBM. MonitorPngImage scales the
 * screen to the monitor's shape and paints lit pixels in the phosphor colour as a PNG. Both return
 * the image as a byte string, and WriteDumpFile stores such a string under a numbered name.
 */
#include "flikka/platform/ScreenDump.h"

#include <cerrno>
#include <cstdio>

#include "common/OutputFile.h"
#include "pic/BitmapEncoders.h"
#include "pic/PixelScale.h"

using common::LinkHandling;
using common::WriteOutputFile;
using pic::AdapterGeometry;
using pic::EncodePalettePng;
using pic::EncodePbm;
using pic::kUnlitColour;
using pic::LineOffset;
using pic::LitColour;
using pic::MonitorView;
using pic::PackBitmap;
using pic::Phosphor;
using pic::Rgb;
using pic::ScreenBitmap;

namespace platform {

std::string PbmImage(const AdapterGeometry& g, const std::uint8_t* memory) {
  pic::Bitmap screen;
  screen.width = static_cast<std::size_t>(g.width);
  screen.height = static_cast<std::size_t>(g.height);
  for (int y = 0; y < g.height; ++y) {
    const std::uint8_t* line = memory + LineOffset(g, y);
    // The stored bytes are copied unchanged, so the PBM rows match the memory bit for bit;
    // LineOffset gives each scan line's start in memory.
    screen.rows.insert(screen.rows.end(), line, line + g.bytes_per_line);
  }
  const std::vector<std::uint8_t> image = EncodePbm(screen);
  return std::string(image.begin(), image.end());
}

std::string MonitorPngImage(const AdapterGeometry& g, const std::uint8_t* memory, Phosphor colour) {
  const pic::Bitmap picture = PackBitmap(MonitorView(g, ScreenBitmap(g, memory)));
  const Rgb lit = LitColour(colour);
  std::vector<std::uint8_t> png;
  std::string error;
  // libpng fails only without memory, and then so would everything else.
  if (!EncodePalettePng(picture, {kUnlitColour.r, kUnlitColour.g, kUnlitColour.b},
                        {lit.r, lit.g, lit.b}, png, error)) {
    // An empty string is the only sign of failure here.
    return std::string();
  }
  return std::string(png.begin(), png.end());
}

int WriteDumpFile(const std::string& directory, unsigned number, const std::string& image,
                  const char* extension) {
  char name[24];
  // For example, number 42 with extension "pbm" gives "00042.pbm".
  std::snprintf(name, sizeof name, "%05u.%s", number, extension);
  const std::string path = directory + "/" + name;
  const std::vector<std::uint8_t> bytes(image.begin(), image.end());
  std::string error;
  // errno is cleared first so that a value left by an earlier call is not reported as this
  // failure.
  errno = 0;
  if (WriteOutputFile(path, bytes, "flikka", error, LinkHandling::kReplace)) return 0;
  // The writer tells the failure in words; the error stop wants its number,
  // which the failed call left behind.
  return errno != 0 ? errno : EIO;
}

}  // namespace platform
