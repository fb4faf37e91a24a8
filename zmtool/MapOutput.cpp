#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "common/OutputFile.h"
#include "pic/BitmapLines.h"
#include "pic/PicFormat.h"
#include "pic/PicWriter.h"
#include "zmtool/MapCanvas.h"

using common::AbandonOutput;
using common::CommitOutput;
using common::OpenOutput;
using common::OutputFile;
using common::WriteOutput;
using pic::AdapterGeometry;
using pic::AppendPicture;
using pic::Bitmap;
using pic::BlankBitmap;
using pic::kHighestPicVersion;
using pic::LightPixel;
using pic::PictureSettings;
using pic::PixelAspect;

// The pictures plot writes: PNG, SVG and PDF through Cairo's surfaces, and
// a PIC slide from a bitmap at the adapter's own pixels.

namespace {

// Cairo hands the finished bytes over piece by piece; a failed write is kept
// by the output and stops Cairo at its next piece.
cairo_status_t WriteCairoBytes(void* closure, const unsigned char* data, unsigned int length) {
  OutputFile& out = *static_cast<OutputFile*>(closure);
  WriteOutput(out, data, length);
  return out.write_error == 0 ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

cairo_status_t DrawInto(OutputFile& out, const std::string& format, const PlotFrame& frame,
                        const std::vector<std::vector<PlotPoint>>& maps,
                        const std::vector<LineStyle>& styles, const Rgb& background, double grid) {
  cairo_surface_t* surface = nullptr;
  if (format == "png") {
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, frame.width, frame.height);
  } else if (format == "svg") {
    surface = cairo_svg_surface_create_for_stream(WriteCairoBytes, &out, frame.width, frame.height);
  } else {
    surface = cairo_pdf_surface_create_for_stream(WriteCairoBytes, &out, frame.width, frame.height);
  }
  cairo_t* cr = cairo_create(surface);
  DrawMapOn(cr, nullptr, frame, maps, styles, background, grid);
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  if (status == CAIRO_STATUS_SUCCESS && format == "png") {
    status = cairo_surface_write_to_png_stream(surface, WriteCairoBytes, &out);
  }
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  return status;
}

// Takes the lit pixels of a Cairo surface of one bit into the bitmap.
// Cairo packs such a surface in 32-bit words whose first pixel is the
// lowest bit on a little-endian machine and the highest on a big-endian one.
void TakeLitPixels(cairo_surface_t* surface, Bitmap& image) {
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (std::size_t y = 0; y < image.height; ++y) {
    const unsigned char* row = data + y * static_cast<std::size_t>(stride);
    for (std::size_t x = 0; x < image.width; ++x) {
      std::uint32_t word;
      std::memcpy(&word, row + x / 32 * 4, sizeof word);
      const unsigned bit = std::endian::native == std::endian::little ? x % 32 : 31 - x % 32;
      if ((word >> bit) & 1) LightPixel(image, static_cast<long>(x), static_cast<long>(y));
    }
  }
}

// The map at the slide's own pixels: lines walked into the bitmap, the
// labels' text drawn by Cairo on a surface of one bit without
// anti-aliasing and taken over.
cairo_status_t DrawSlide(const PlotFrame& frame, const std::vector<std::vector<PlotPoint>>& maps,
                         double grid, Bitmap& image) {
  image =
      BlankBitmap(static_cast<std::size_t>(frame.width), static_cast<std::size_t>(frame.height));
  cairo_surface_t* text = cairo_image_surface_create(CAIRO_FORMAT_A1, frame.width, frame.height);
  cairo_t* cr = cairo_create(text);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  DrawMapOn(cr, &image, frame, maps, {}, Rgb{}, grid);
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(text);
  if (status == CAIRO_STATUS_SUCCESS) TakeLitPixels(text, image);
  cairo_surface_destroy(text);
  return status;
}

}  // namespace

bool DrawMapSlide(const std::string& output, const AdapterGeometry& adapter, bool draw_only,
                  const PlotFrame& frame, const std::vector<std::vector<PlotPoint>>& maps,
                  double grid, std::string& error) {
  PlotFrame screen = frame;
  screen.width = adapter.width;
  screen.height = adapter.height;
  screen.pixel_aspect = PixelAspect(adapter);
  Bitmap image;
  if (const cairo_status_t status = DrawSlide(screen, maps, grid, image);
      status != CAIRO_STATUS_SUCCESS) {
    error = std::string("cannot draw: ") + cairo_status_to_string(status);
    return false;
  }
  // The whole screen from its corner: it fits, and its block fits the
  // show's screen buffer, on either adapter.
  PictureSettings picture;
  picture.draw_only = draw_only;
  std::vector<std::uint8_t> pic;
  AppendPicture(pic, adapter, kHighestPicVersion, picture, image);
  OutputFile out;
  if (!OpenOutput(out, output, "zmtool", error)) {
    error = "cannot create: " + error;
    return false;
  }
  WriteOutput(out, pic.data(), pic.size());
  if (!CommitOutput(out, error)) {
    error = "cannot write: " + error;
    return false;
  }
  return true;
}

bool DrawMaps(const std::string& output, const std::string& format, const PlotFrame& frame,
              const std::vector<std::vector<PlotPoint>>& maps, const std::vector<LineStyle>& styles,
              const Rgb& background, double grid, std::string& error) {
  OutputFile out;
  if (!OpenOutput(out, output, "zmtool", error)) {
    error = "cannot create: " + error;
    return false;
  }
  const cairo_status_t status = DrawInto(out, format, frame, maps, styles, background, grid);
  if (status != CAIRO_STATUS_SUCCESS && out.write_error == 0) {
    AbandonOutput(out);
    error = std::string("cannot draw: ") + cairo_status_to_string(status);
    return false;
  }
  if (!CommitOutput(out, error)) {
    error = "cannot write: " + error;
    return false;
  }
  return true;
}
