/*
 * Decodes a picture held in memory with a gdk-pixbuf loader of the named type and turns every
 * pixel into one 16-bit light value, row by row. The loader is created, fed the whole buffer in a
 * single write, then closed before its pixbuf is taken, and each GError on the way goes to Fault,
 * which frees it and words the message. Only pixbufs of 8 bits a sample are taken, and an alpha
 * channel, when there is one, darkens the light as over a dark screen.
 */
#include "picmake/PixbufLight.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>

namespace {

struct UnrefObject {
  void operator()(void* object) const { g_object_unref(object); }
};

struct FreeError {
  void operator()(GError* error) const { g_error_free(error); }
};

std::string Fault(const char* name, GError* raw) {
  // Owning the error frees it once its message is copied into the result; a null error gives
  // "unreadable" and nothing is freed.
  std::unique_ptr<GError, FreeError> owned(raw);
  return std::string("bad ") + name + ": " + (raw != nullptr ? raw->message : "unreadable");
}

}  // namespace

bool DecodeWithPixbuf(const std::vector<std::uint8_t>& data, const char* type, const char* name,
                      LightImage& image, std::string& error) {
  GError* fault = nullptr;
  std::unique_ptr<GdkPixbufLoader, UnrefObject> loader(
      gdk_pixbuf_loader_new_with_type(type, &fault));
  if (!loader) {
    error = Fault(name, fault);
    return false;
  }
  const bool written = gdk_pixbuf_loader_write(loader.get(), data.data(), data.size(), &fault);
  // Closed in any case: a loader left open complains when it is freed.
  GError* close_fault = nullptr;
  // After a failed write no error is asked of the close, so `fault` keeps the write's error rather
  // than a second one being set.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &close_fault : nullptr);
  if (!written || !closed) {
    // Close's error is reported when the write succeeded, the write's otherwise.
    error = Fault(name, written ? close_fault : fault);
    return false;
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (pixbuf == nullptr || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) {
    error = std::string("bad ") + name + ": no picture";
    return false;
  }
  const auto width = static_cast<std::size_t>(gdk_pixbuf_get_width(pixbuf));
  const auto height = static_cast<std::size_t>(gdk_pixbuf_get_height(pixbuf));
  // Rows may be padded past width times channels, so each row starts at its own stride rather than
  // where the previous one ended.
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  const std::uint8_t* pixels = gdk_pixbuf_read_pixels(pixbuf);
  image.width = width;
  image.height = height;
  image.light.resize(width * height);
  std::uint16_t* out = image.light.data();
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* in = pixels + y * stride;
    // `channels` is 3 or 4; in[3] is read only when the pixbuf has alpha.
    for (std::size_t x = 0; x < width; ++x, in += channels) {
      std::uint16_t light =
          Luminance(LightOfSrgb8(in[0]), LightOfSrgb8(in[1]), LightOfSrgb8(in[2]));
      *out++ = alpha ? OverDark(light, in[3]) : light;
    }
  }
  return true;
}
