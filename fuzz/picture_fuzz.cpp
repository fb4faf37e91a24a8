#include <cstdint>
#include <cstdlib>
#include <vector>

#include "picmake/Dither.h"
#include "picmake/Fit.h"
#include "picmake/GifFrames.h"
#include "picmake/ImageReader.h"

using pic::Bitmap;
using pic::PixelAspect;

// Any bytes, as an IMAGE: the probe and the decoder must agree on the size,
// never read outside the data, and the light must go through scaling and
// dithering whole. The pixel limit is low so big declared sizes stay quick.
// A GIF's frames are composed on its screen, each of the probed size, and
// counted alike by the decoder and the counter.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  ImageSize probed;
  std::string error;
  bool probe_ok = ProbeImage(bytes, probed, error);
  if (SniffImageFormat(bytes) == ImageFormat::kGif) {
    std::size_t frames = 0;
    bool whole = DecodeGifFrames(
        bytes, 1 << 16,
        [&](const LightImage& frame, bool) {
          if (frame.light.size() != frame.width * frame.height) std::abort();
          if (probe_ok && (frame.width != probed.width || frame.height != probed.height))
            std::abort();
          ++frames;
        },
        error);
    if (whole && CountGifFrames(bytes) != frames) std::abort();
  }
  LightImage image;
  if (!DecodeImage(bytes, 1 << 16, image, error)) return 0;
  if (!probe_ok || probed.width != image.width || probed.height != image.height) std::abort();
  if (image.width == 0 || image.height == 0 || image.light.size() != image.width * image.height)
    std::abort();
  LightImage fitted;
  PixelBox box = FitSize(image.width, image.height, {72, 35}, PixelAspect(720, 348));
  if (!Resample(image, box, fitted)) std::abort();
  Bitmap bitmap = HasTwoLevels(fitted)
                      ? TakeTwoLevels(fitted, false)
                      : MakeTwoLevels(fitted, {Dither::kFloydSteinberg, 128, true});
  if (bitmap.rows.size() != (bitmap.width + 7) / 8 * bitmap.height) std::abort();
  return 0;
}
