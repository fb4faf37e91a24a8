#include "picmake/JpegReader.h"

#include <csetjmp>
#include <cstdio>
// jpeglib.h needs stdio's FILE and size_t declared first.
#include <jpeglib.h>
// After jpeglib.h: the message codes.
#include <jerror.h>

#include <cstring>

#include "picmake/Orientation.h"

namespace {

// libjpeg reports errors through a callback that must not return; it jumps
// back to the reading function, which owns no C++ object made after setjmp.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  char warning[JMSG_LENGTH_MAX];  // the first warning; empty when none
};

[[noreturn]] void JumpOut(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  info->err->format_message(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// Level -1 is a warning, such as stray bytes before a marker, which cameras
// and photo editors leave: the picture is whole, so it is kept and the first
// warning told. A file that ends early is another matter: libjpeg would make
// up its missing rows in grey, so that one stays an error. Higher levels are
// trace messages.
void KeepFirstWarning(j_common_ptr info, int level) {
  if (level >= 0) return;
  if (info->err->msg_code == JWRN_JPEG_EOF) JumpOut(info);
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  if (errors->warning[0] == '\0') info->err->format_message(info, errors->warning);
}

// The orientation in the first APP1 segment that holds EXIF.
int OrientationOf(const jpeg_decompress_struct& info) {
  for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr; marker = marker->next) {
    if (marker->marker == JPEG_APP0 + 1 && marker->data_length >= 6 &&
        std::memcmp(marker->data, "Exif\0\0", 6) == 0)
      return ExifOrientation(marker->data, marker->data_length);
  }
  return 1;
}

std::uint16_t LightOfPixel(const JSAMPLE* in, J_COLOR_SPACE space) {
  switch (space) {
    case JCS_GRAYSCALE:
      return LightOfSrgb8(in[0]);
    case JCS_CMYK: {
      // Adobe's files, which nearly all CMYK JPEGs are, store the inks
      // inverted: 255 is no ink.
      auto ink = [&](int i) { return static_cast<std::uint8_t>(in[i] * in[3] / 255); };
      return Luminance(LightOfSrgb8(ink(0)), LightOfSrgb8(ink(1)), LightOfSrgb8(ink(2)));
    }
    default:
      return Luminance(LightOfSrgb8(in[0]), LightOfSrgb8(in[1]), LightOfSrgb8(in[2]));
  }
}

// libjpeg decodes at 1/2, 1/4 or 1/8 of the size for little more than the
// cost of the smaller picture, averaging each block as it goes, but in the
// file's encoding, not in light, which darkens fine light detail a little.
// The largest such step is taken that leaves at least four times the size
// wanted, so most of the way is still made by the resampling filter in
// linear light.
unsigned ScaleDenominator(std::size_t width, std::size_t height, std::size_t want_width,
                          std::size_t want_height) {
  if (want_width == 0 || want_height == 0) return 1;
  for (unsigned denominator : {8u, 4u, 2u}) {
    if ((width + denominator - 1) / denominator >= 4 * want_width &&
        (height + denominator - 1) / denominator >= 4 * want_height)
      return denominator;
  }
  return 1;
}

struct WantedSize {
  std::size_t width = 0;
  std::size_t height = 0;
};

// The whole libjpeg conversation. `image` is null for the header alone.
bool RunJpeg(const std::vector<std::uint8_t>& data,
             bool (*accept_size)(std::size_t, std::size_t, std::size_t, std::string&),
             std::size_t limit, std::size_t& width, std::size_t& height, LightImage* image,
             std::string& error, std::string* warning, const WantedSize& wanted = {}) {
  jpeg_decompress_struct info;
  JpegErrors errors;
  errors.warning[0] = '\0';
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JumpOut;
  errors.manager.emit_message = KeepFirstWarning;
  std::vector<JSAMPLE> row;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    error = std::string("bad JPEG: ") + errors.message;
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&info, TRUE);
  const int orientation = OrientationOf(info);
  width = info.image_width;
  height = info.image_height;
  if (SwapsSides(orientation)) std::swap(width, height);
  if (!image || !accept_size(width, height, limit, error)) {
    jpeg_destroy_decompress(&info);
    return !image;
  }
  bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // The wanted size is as shown; the decoder works on the stored picture.
  const bool turned = SwapsSides(orientation);
  info.scale_num = 1;
  info.scale_denom =
      ScaleDenominator(info.image_width, info.image_height, turned ? wanted.height : wanted.width,
                       turned ? wanted.width : wanted.height);
  jpeg_start_decompress(&info);
  row.resize(static_cast<std::size_t>(info.output_width) * info.output_components);
  image->width = info.output_width;
  image->height = info.output_height;
  image->light.resize(image->width * image->height);
  std::uint16_t* out = image->light.data();
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&info, rows, 1);
    for (std::size_t x = 0; x < info.output_width; ++x)
      *out++ = LightOfPixel(row.data() + x * info.output_components, info.out_color_space);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  if (warning != nullptr) *warning = errors.warning;
  OrientImage(orientation, *image);
  return true;
}

}  // namespace

bool ProbeJpeg(const std::vector<std::uint8_t>& data, std::size_t& width, std::size_t& height,
               std::string& error) {
  return RunJpeg(data, nullptr, 0, width, height, nullptr, error, nullptr);
}

bool DecodeJpeg(const std::vector<std::uint8_t>& data,
                bool (*accept_size)(std::size_t, std::size_t, std::size_t, std::string&),
                std::size_t limit, LightImage& image, std::string& error, std::string* warning,
                std::size_t want_width, std::size_t want_height) {
  std::size_t width = 0;
  std::size_t height = 0;
  return RunJpeg(data, accept_size, limit, width, height, &image, error, warning,
                 WantedSize{want_width, want_height});
}
