/*
 * Parses an SVG from memory with librsvg, finds its own size in pixels, and draws it into a Cairo
 * ARGB32 surface scaled to the asked box, turning each pixel into a 16-bit light value.
 * LooksLikeSvg is a text check on the bytes alone; ProbeSvg and DecodeSvg each open their own
 * handle through OpenSvg and size it through SizeInPixels, so probing then decoding parses the
 * data twice. Faults come back as text in `error`, GErrors being freed in Fault.
 */
#include "picmake/SvgReader.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct UnrefObject {
  void operator()(void* object) const { g_object_unref(object); }
};
using SvgHandle = std::unique_ptr<RsvgHandle, UnrefObject>;

std::string Fault(GError* error) {
  std::string text = std::string("bad SVG: ") + (error != nullptr ? error->message : "unreadable");
  // Freed only after its message is copied into `text`.
  if (error != nullptr) g_error_free(error);
  return text;
}

SvgHandle OpenSvg(const Bytes& data, std::string& error) {
  GError* fault = nullptr;
  SvgHandle handle(rsvg_handle_new_from_data(data.data(), data.size(), &fault));
  // A null handle means the data did not parse; callers test the handle and find the message in
  // `error`.
  if (!handle) error = Fault(fault);
  return handle;
}

// Width and height in pixels at 96 dots an inch, or the viewBox's when the
// drawing states no size of its own.
bool OwnSize(RsvgHandle* handle, double& width, double& height) {
  // When this fails, the viewBox size is the fallback.
  if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height)) return true;
  gboolean has_width = FALSE, has_height = FALSE, has_box = FALSE;
  RsvgLength w{}, h{};
  RsvgRectangle box{};
  rsvg_handle_get_intrinsic_dimensions(handle, &has_width, &w, &has_height, &h, &has_box, &box);
  // A drawing with neither a usable width and height nor a viewBox has no size.
  if (!has_box) return false;
  width = box.width;
  height = box.height;
  return true;
}

bool SizeInPixels(RsvgHandle* handle, std::size_t& width, std::size_t& height, std::string& error) {
  double w = 0, h = 0;
  // `!(w > 0)` also refuses a NaN; the 1e6 cap keeps the rounded-up size in range of the cast
  // below.
  if (!OwnSize(handle, w, h) || !(w > 0) || !(h > 0) || w > 1e6 || h > 1e6) {
    error = "bad SVG: a drawing without a size (width and height, or a viewBox)";
    return false;
  }
  // Rounded up, so a width of 100.2 gives 101 pixels.
  width = static_cast<std::size_t>(std::ceil(w));
  height = static_cast<std::size_t>(std::ceil(h));
  return true;
}

struct DestroySurface {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct DestroyContext {
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};

// Cairo's pixels are native-endian 32-bit words, colours multiplied by their
// alpha; the colour is divided out to take its light, then the light
// multiplied, as over the dark screen.
std::uint16_t LightOfArgb(std::uint32_t pixel) {
  const std::uint32_t alpha = pixel >> 24;
  // A fully transparent pixel is dark, and the division below never sees an alpha of 0.
  if (alpha == 0) return 0;
  auto channel = [alpha](std::uint32_t premultiplied) {
    return LightOfSrgb8(static_cast<std::uint8_t>(
        std::min<std::uint32_t>(255, (premultiplied * 255 + alpha / 2) / alpha)));
  };
  const std::uint16_t light =
      Luminance(channel((pixel >> 16) & 255), channel((pixel >> 8) & 255), channel(pixel & 255));
  return OverDark(light, static_cast<std::uint8_t>(alpha));
}

}  // namespace

bool LooksLikeSvg(const Bytes& data) {
  std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  // A leading UTF-8 byte-order mark is skipped.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  // Empty or all-whitespace data is not taken for SVG.
  if (start == std::string_view::npos) return false;
  text.remove_prefix(start);
  if (text.starts_with("<svg")) return true;
  // The <svg> element within the first kilobyte, as a folder's files are
  // told by that much.
  return (text.starts_with("<?xml") || text.starts_with("<!")) &&
         text.substr(0, 1024).find("<svg") != std::string_view::npos;
}

bool ProbeSvg(const Bytes& data, std::size_t& width, std::size_t& height, std::string& error) {
  SvgHandle handle = OpenSvg(data, error);
  // The size is asked only when the handle opened.
  return handle && SizeInPixels(handle.get(), width, height, error);
}

bool DecodeSvg(const Bytes& data, std::size_t width, std::size_t height, LightImage& image,
               std::string& error) {
  SvgHandle handle = OpenSvg(data, error);
  std::size_t own_width = 0, own_height = 0;
  // The own size is needed even when a box is asked, as the scale below divides by it.
  if (!handle || !SizeInPixels(handle.get(), own_width, own_height, error)) return false;
  // Either side zero makes both sides the drawing's own.
  if (width == 0 || height == 0) {
    width = own_width;
    height = own_height;
  }
  // Cairo image surfaces take at most 32767 pixels a side, and this keeps the int casts below in
  // range.
  if (width > 32767 || height > 32767) {
    error = "an SVG drawn at " + std::to_string(width) + "x" + std::to_string(height) +
            " pixels is larger than the 32767 a side picmake draws";
    return false;
  }
  // A surface that cannot be made is not null in Cairo; its failure shows in the status checked
  // after drawing.
  std::unique_ptr<cairo_surface_t, DestroySurface> surface(cairo_image_surface_create(
      CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height)));
  std::unique_ptr<cairo_t, DestroyContext> context(cairo_create(surface.get()));
  // Stretched to the box in each direction apart: the screen's pixels need
  // not be square.
  cairo_scale(context.get(), static_cast<double>(width) / own_width,
              static_cast<double>(height) / own_height);
  // The drawing fills its own size in user units, so after the scale it covers the box; own 100x50
  // in a 200x200 box scales by 2 across and 4 down.
  const RsvgRectangle viewport{0, 0, static_cast<double>(own_width),
                               static_cast<double>(own_height)};
  GError* fault = nullptr;
  if (!rsvg_handle_render_document(handle.get(), context.get(), &viewport, &fault)) {
    error = Fault(fault);
    return false;
  }
  // Flushed so the pixel memory read below holds everything drawn.
  cairo_surface_flush(surface.get());
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    error = "out of memory";
    return false;
  }
  const std::uint8_t* pixels = cairo_image_surface_get_data(surface.get());
  const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface.get()));
  image.width = width;
  image.height = height;
  image.light.resize(width * height);
  std::uint16_t* out = image.light.data();
  for (std::size_t y = 0; y < height; ++y) {
    // Each row starts at its stride and holds one 32-bit word a pixel.
    const auto* row = reinterpret_cast<const std::uint32_t*>(pixels + y * stride);
    for (std::size_t x = 0; x < width; ++x) *out++ = LightOfArgb(row[x]);
  }
  return true;
}
