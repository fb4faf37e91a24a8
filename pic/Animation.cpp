#include "pic/Animation.h"

#include <gif_lib.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>

#include "common/Strings.h"

using common::ToUpperText;

namespace pic {

namespace {

// The delay fields of both formats are 16-bit: GIF's in hundredths of a
// second, APNG's a fraction, here in milliseconds.
constexpr long long kMaxDelay = 65535;

struct Rectangle {
  int left = 0, top = 0, width = 0, height = 0;
};

// The smallest rectangle holding every pixel where `now` differs from
// `before`; 1 x 1 at the corner when none does (a frame must hold a pixel).
Rectangle ChangedRectangle(const PixelBitmap& before, const PixelBitmap& now) {
  int top = now.height, bottom = -1, left = now.width, right = -1;
  for (int y = 0; y < now.height; ++y) {
    const std::uint8_t* a = before.pixels.data() + static_cast<std::size_t>(y) * now.width;
    const std::uint8_t* b = now.pixels.data() + static_cast<std::size_t>(y) * now.width;
    if (std::equal(a, a + now.width, b)) continue;
    top = std::min(top, y);
    bottom = y;
    int x0 = 0;
    while (a[x0] == b[x0]) ++x0;
    int x1 = now.width - 1;
    while (a[x1] == b[x1]) --x1;
    left = std::min(left, x0);
    right = std::max(right, x1);
  }
  if (bottom < 0) return {0, 0, 1, 1};
  return {left, top, right - left + 1, bottom - top + 1};
}

std::uint16_t Clamp16(long long value) {
  return static_cast<std::uint16_t>(std::clamp(value, 0LL, kMaxDelay));
}

void PutU32Be(std::uint8_t* to, std::uint32_t value) {
  to[0] = static_cast<std::uint8_t>(value >> 24);
  to[1] = static_cast<std::uint8_t>(value >> 16);
  to[2] = static_cast<std::uint8_t>(value >> 8);
  to[3] = static_cast<std::uint8_t>(value);
}

void PutU16Be(std::uint8_t* to, std::uint16_t value) {
  to[0] = static_cast<std::uint8_t>(value >> 8);
  to[1] = static_cast<std::uint8_t>(value);
}

// A frame after the first, as APNG stores it: its fcTL fields and the
// zlib stream of its filtered rows.
struct ApngFrame {
  Rectangle at;
  std::uint16_t delay_ms = 0;
  std::vector<std::uint8_t> data;
};

int AppendGifBytes(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

}  // namespace

struct AnimationState {
  AnimationFormat format = AnimationFormat::kGif;
  int width = 0, height = 0;
  Rgb lit{};
  PixelBitmap last;  // the picture as the frames so far leave it
  std::size_t frames = 0;
  unsigned plays = 1;
  long long elapsed_ms = 0;  // up to the end of the last frame
  // GIF
  std::vector<std::uint8_t> bytes;
  GifFileType* gif = nullptr;
  long long elapsed_cs = 0;  // the hundredths written as delays
  // APNG
  PixelBitmap first;
  std::uint16_t first_delay_ms = 0;
  std::vector<ApngFrame> later;
};

void AnimationDeleter::operator()(AnimationState* state) const {
  if (state->gif != nullptr) EGifCloseFile(state->gif, nullptr);
  delete state;
}

bool AnimationFormatOf(std::string_view name, AnimationFormat& format) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos) return false;
  const std::string extension = ToUpperText(name.substr(dot + 1));
  if (extension == "GIF") {
    format = AnimationFormat::kGif;
  } else if (extension == "APNG" || extension == "PNG") {
    format = AnimationFormat::kApng;
  } else {
    return false;
  }
  return true;
}

namespace {

// NETSCAPE2.0: sub-block 1, then the repeats after the first play as a
// little-endian 16-bit count, 0 for without end.
bool PutGifLoop(GifFileType* gif, unsigned plays) {
  const unsigned repeats = plays == 0 ? 0 : std::min(plays - 1, 65535u);
  const GifByteType loop[3] = {1, static_cast<GifByteType>(repeats & 0xFF),
                               static_cast<GifByteType>(repeats >> 8)};
  return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_ERROR &&
         EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") != GIF_ERROR &&
         EGifPutExtensionBlock(gif, 3, loop) != GIF_ERROR &&
         EGifPutExtensionTrailer(gif) != GIF_ERROR;
}

}  // namespace

Animation StartAnimation(AnimationFormat format, int width, int height, Rgb lit, std::string& error,
                         unsigned plays) {
  Animation animation(new AnimationState);
  AnimationState& a = *animation;
  a.format = format;
  a.width = width;
  a.height = height;
  a.lit = lit;
  a.plays = plays;
  if (format == AnimationFormat::kApng) return animation;
  int code = 0;
  a.gif = EGifOpen(&a.bytes, AppendGifBytes, &code);
  if (a.gif == nullptr) {
    error = std::string("giflib cannot start: ") + GifErrorString(code);
    return nullptr;
  }
  EGifSetGifVersion(a.gif, true);
  GifColorType colours[2] = {{kUnlitColour.r, kUnlitColour.g, kUnlitColour.b},
                             {lit.r, lit.g, lit.b}};
  ColorMapObject* map = GifMakeMapObject(2, colours);
  int put = map == nullptr ? GIF_ERROR : EGifPutScreenDesc(a.gif, width, height, 1, 0, map);
  GifFreeMapObject(map);
  if (put != GIF_ERROR && plays != 1 && !PutGifLoop(a.gif, plays)) put = GIF_ERROR;
  if (put == GIF_ERROR) {
    error = std::string("giflib cannot start: ") + GifErrorString(a.gif->Error);
    return nullptr;
  }
  return animation;
}

namespace {

bool PutGifFrame(AnimationState& a, const PixelBitmap& frame, const Rectangle& at,
                 std::uint16_t delay_cs, std::string& error) {
  GraphicsControlBlock control = {};
  // Each frame is drawn over the last, so a rectangle is enough.
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = delay_cs;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const std::size_t size = EGifGCBToExtension(&control, extension);
  bool ok =
      EGifPutExtension(a.gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(size), extension) !=
          GIF_ERROR &&
      EGifPutImageDesc(a.gif, at.left, at.top, at.width, at.height, false, nullptr) != GIF_ERROR;
  std::vector<GifPixelType> row(static_cast<std::size_t>(at.width));
  for (int y = at.top; ok && y < at.top + at.height; ++y) {
    const std::uint8_t* from =
        frame.pixels.data() + static_cast<std::size_t>(y) * frame.width + at.left;
    for (int x = 0; x < at.width; ++x) row[static_cast<std::size_t>(x)] = from[x] != 0 ? 1 : 0;
    ok = EGifPutLine(a.gif, row.data(), at.width) != GIF_ERROR;
  }
  if (!ok) error = std::string("giflib cannot write a frame: ") + GifErrorString(a.gif->Error);
  return ok;
}

// The rows of `at`, each behind its filter byte (none), deflated.
bool CompressApngRows(const PixelBitmap& frame, const Rectangle& at,
                      std::vector<std::uint8_t>& data, std::string& error) {
  const std::size_t row_bytes = 1 + (static_cast<std::size_t>(at.width) + 7) / 8;
  std::vector<std::uint8_t> rows(row_bytes * static_cast<std::size_t>(at.height), 0);
  for (int y = 0; y < at.height; ++y) {
    std::uint8_t* to = rows.data() + static_cast<std::size_t>(y) * row_bytes + 1;
    const std::uint8_t* from =
        frame.pixels.data() + static_cast<std::size_t>(at.top + y) * frame.width + at.left;
    for (int x = 0; x < at.width; ++x) {
      if (from[x] != 0) to[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  }
  uLongf size = compressBound(static_cast<uLong>(rows.size()));
  data.resize(size);
  // Quick compression, as the show's PNG frames have: 1-bit rows gain
  // little from more.
  if (compress2(data.data(), &size, rows.data(), static_cast<uLong>(rows.size()), 1) != Z_OK) {
    error = "zlib cannot compress a frame";
    return false;
  }
  data.resize(size);
  return true;
}

bool AddApngFrame(AnimationState& a, const PixelBitmap& frame, const Rectangle& at,
                  std::uint16_t delay_ms, std::string& error) {
  if (a.frames == 0) {
    a.first = frame;
    a.first_delay_ms = delay_ms;
    return true;
  }
  ApngFrame later;
  later.at = at;
  later.delay_ms = delay_ms;
  if (!CompressApngRows(frame, at, later.data, error)) return false;
  a.later.push_back(std::move(later));
  return true;
}

// One stored frame of the file (a long frame is several).
bool PutFrame(AnimationState& a, const PixelBitmap& frame, const Rectangle& at, long long delay,
              std::string& error) {
  const bool ok = a.format == AnimationFormat::kGif
                      ? PutGifFrame(a, frame, at, Clamp16(delay), error)
                      : AddApngFrame(a, frame, at, Clamp16(delay), error);
  ++a.frames;
  return ok;
}

}  // namespace

bool AddAnimationFrame(AnimationState& a, const PixelBitmap& frame, long long duration_ms,
                       std::string& error) {
  if (frame.width != a.width || frame.height != a.height) {
    error = "a frame of another size";
    return false;
  }
  const Rectangle whole{0, 0, a.width, a.height};
  const Rectangle at = a.frames == 0 ? whole : ChangedRectangle(a.last, frame);
  a.elapsed_ms += std::max(0LL, duration_ms);
  long long delay = std::max(0LL, duration_ms);
  if (a.format == AnimationFormat::kGif) {
    const long long end_cs = (a.elapsed_ms + 5) / 10;
    delay = end_cs - a.elapsed_cs;
    a.elapsed_cs = end_cs;
  }
  if (!PutFrame(a, frame, at, std::min(delay, kMaxDelay), error)) return false;
  a.last = frame;
  // What a delay field cannot hold goes on in frames of one unchanged pixel.
  const Rectangle corner{0, 0, 1, 1};
  for (delay -= kMaxDelay; delay > 0; delay -= kMaxDelay) {
    if (!PutFrame(a, frame, corner, std::min(delay, kMaxDelay), error)) return false;
  }
  return true;
}

namespace {

void AppendPngBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

// fcTL: sequence number, size, offset, delay as a fraction of a second,
// dispose and blend: leave the frame in place, replace what it covers.
void PutFrameControl(png_structp png, std::uint32_t& sequence, const Rectangle& at,
                     std::uint16_t delay_ms) {
  std::uint8_t chunk[26] = {};
  PutU32Be(chunk, sequence++);
  PutU32Be(chunk + 4, static_cast<std::uint32_t>(at.width));
  PutU32Be(chunk + 8, static_cast<std::uint32_t>(at.height));
  PutU32Be(chunk + 12, static_cast<std::uint32_t>(at.left));
  PutU32Be(chunk + 16, static_cast<std::uint32_t>(at.top));
  PutU16Be(chunk + 20, delay_ms);
  PutU16Be(chunk + 22, 1000);
  png_write_chunk(png, reinterpret_cast<png_const_bytep>("fcTL"), chunk, sizeof chunk);
}

bool FinishApng(AnimationState& a, std::vector<std::uint8_t>& out, std::string& error) {
  const Bitmap first = PackBitmap(a.first);
  const std::size_t row_bytes = (first.width + 7) / 8;
  std::vector<png_bytep> rows(first.height);
  for (std::size_t y = 0; y < first.height; ++y) {
    rows[y] = const_cast<png_bytep>(first.rows.data() + y * row_bytes);
  }
  // fdAT: the sequence number, then the frame's zlib stream. Frame k after
  // the first has sequence numbers 2k + 1 (fcTL) and 2k + 2.
  std::vector<std::vector<std::uint8_t>> frame_data(a.later.size());
  for (std::size_t i = 0; i < a.later.size(); ++i) {
    frame_data[i].resize(4 + a.later[i].data.size());
    PutU32Be(frame_data[i].data(), static_cast<std::uint32_t>(2 * i + 2));
    std::copy(a.later[i].data.begin(), a.later[i].data.end(), frame_data[i].begin() + 4);
  }
  out.clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    error = "libpng cannot start";
    return false;
  }
  // libpng leaves by longjmp on an error; everything with a destructor
  // was made before this point.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = "libpng cannot write the animation";
    return false;
  }
  png_set_write_fn(png, &out, AppendPngBytes, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(a.width), static_cast<png_uint_32>(a.height), 1,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[2] = {{kUnlitColour.r, kUnlitColour.g, kUnlitColour.b},
                          {a.lit.r, a.lit.g, a.lit.b}};
  png_set_PLTE(png, info, palette, 2);
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_set_compression_level(png, 1);
  png_write_info(png, info);
  // acTL: the frames and the plays (0: without end).
  std::uint8_t control[8];
  PutU32Be(control, static_cast<std::uint32_t>(a.frames));
  PutU32Be(control + 4, a.plays);
  png_write_chunk(png, reinterpret_cast<png_const_bytep>("acTL"), control, sizeof control);
  std::uint32_t sequence = 0;
  // The first frame is the default image too: its fcTL comes before IDAT.
  PutFrameControl(png, sequence, Rectangle{0, 0, a.width, a.height}, a.first_delay_ms);
  png_write_image(png, rows.data());
  for (std::size_t i = 0; i < a.later.size(); ++i) {
    PutFrameControl(png, sequence, a.later[i].at, a.later[i].delay_ms);
    ++sequence;  // the fdAT's, written into it before
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("fdAT"), frame_data[i].data(),
                    frame_data[i].size());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::size_t AnimationSize(const AnimationState& a) {
  if (a.format == AnimationFormat::kGif) return a.bytes.size();
  std::size_t size = a.first.pixels.size() / 8;
  for (const ApngFrame& frame : a.later) size += frame.data.size() + 38;
  return size;
}

bool FinishAnimation(AnimationState& a, std::vector<std::uint8_t>& file, std::string& error) {
  if (a.frames == 0) {
    error = "no frame to write";
    return false;
  }
  if (a.format == AnimationFormat::kApng) return FinishApng(a, file, error);
  int code = 0;
  GifFileType* gif = a.gif;
  a.gif = nullptr;
  if (EGifCloseFile(gif, &code) == GIF_ERROR) {
    error = std::string("giflib cannot end the file: ") + GifErrorString(code);
    return false;
  }
  file = std::move(a.bytes);
  return true;
}

}  // namespace pic
