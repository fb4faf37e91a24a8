/*
 * Reads WebP stills and animations through libwebp's animation decoder, set to colours not
 * multiplied by alpha, which hands out each frame already composed on the full canvas. A single
 * LightImage of canvas size is reused for every frame. A frame whose bytes equal the previous one
 * is not converted again but passed with its repeat flag set, so the receiver gets the light left
 * from before.
 */
#include "picmake/WebpReader.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <memory>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct DeleteDecoder {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};
using DecoderHandle = std::unique_ptr<WebPAnimDecoder, DeleteDecoder>;

DecoderHandle OpenWebp(const Bytes& data, WebPAnimInfo& info, std::string& error) {
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_RGBA;  // colours not multiplied by their alpha
  options.use_threads = 0;
  const WebPData webp{data.data(), data.size()};
  DecoderHandle decoder(WebPAnimDecoderNew(&webp, &options));
  // The info gives the canvas size and the frame count used below.
  if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info)) {
    error = "bad WebP: unreadable";
    return nullptr;
  }
  return decoder;
}

void LightOfRgba(const std::uint8_t* in, LightImage& frame) {
  // frame.light is sized to the canvas before each call, and `in` moves 4 bytes a pixel.
  for (std::uint16_t& out : frame.light) {
    out = OverDark(Luminance(LightOfSrgb8(in[0]), LightOfSrgb8(in[1]), LightOfSrgb8(in[2])), in[3]);
    in += 4;
  }
}

}  // namespace

bool ProbeWebp(const Bytes& data, std::size_t& width, std::size_t& height, std::string& error) {
  int stored_width = 0;
  int stored_height = 0;
  // Only the header is read, so this can succeed on a file whose frames later fail to decode.
  if (!WebPGetInfo(data.data(), data.size(), &stored_width, &stored_height)) {
    error = "bad WebP: unreadable";
    return false;
  }
  width = static_cast<std::size_t>(stored_width);
  height = static_cast<std::size_t>(stored_height);
  return true;
}

bool DecodeWebpFrames(const Bytes& data, std::size_t max_pixels, const TakeFrame& take_frame,
                      std::string& error, bool first_only) {
  WebPAnimInfo info{};
  DecoderHandle decoder = OpenWebp(data, info, error);
  if (!decoder) return false;
  LightImage frame;
  frame.width = info.canvas_width;
  frame.height = info.canvas_height;
  // Zero sides are refused, and division stands in for the product so a huge canvas cannot
  // overflow it.
  if (frame.width == 0 || frame.height == 0 || frame.width > max_pixels / frame.height) {
    error = "the image of " + std::to_string(frame.width) + "x" + std::to_string(frame.height) +
            " pixels is larger than the " + std::to_string(max_pixels) + " pixels picmake reads";
    return false;
  }
  frame.light.resize(frame.width * frame.height);
  const std::size_t bytes = frame.light.size() * 4;
  Bytes previous;
  std::size_t count = 0;
  while (WebPAnimDecoderHasMoreFrames(decoder.get())) {
    std::uint8_t* rgba = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &rgba, &timestamp)) {
      error = "bad WebP: frame " + std::to_string(count + 1) + " cannot be read";
      return false;
    }
    // The decoder's buffer is reused by the next GetNext, so the last frame is compared with a
    // copy; count > 0 ensures that copy exists.
    const bool repeats = count > 0 && std::equal(rgba, rgba + bytes, previous.begin());
    if (!repeats) LightOfRgba(rgba, frame);
    take_frame(frame, repeats);
    // With first_only the decode ends after one frame, without copying it.
    if (++count == 1 && first_only) return true;
    previous.assign(rgba, rgba + bytes);
  }
  if (count == 0) {
    error = "bad WebP: no frame";
    return false;
  }
  return true;
}

std::size_t CountWebpFrames(const Bytes& data) {
  WebPAnimInfo info{};
  std::string error;
  // The frame count is read from the animation info; a file that cannot be opened counts 0.
  return OpenWebp(data, info, error) ? info.frame_count : 0;
}
