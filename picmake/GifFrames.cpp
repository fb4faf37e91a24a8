/*
 * Decodes a GIF held in memory with giflib and composes each frame, in linear light, onto a canvas
 * the size of the logical screen. giflib pulls bytes through ReadFromMemory from a MemoryInput
 * cursor, and GifFault reads that cursor to tell a truncated file from other faults.
 * DecodeGifFrames walks the records in order: an extension may fill a graphics control block that
 * applies to the next image only. Each image is clipped to the screen, the area under it is saved
 * when its disposal is "previous", it is drawn, handed to the caller, then disposed of.
 * CountGifFrames walks the same records but skips the pixel data.
 */
#include "picmake/GifFrames.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct MemoryInput {
  const Bytes* data = nullptr;
  std::size_t at = 0;
  bool AtEnd() const { return at == data->size(); }
};

// Copies no more than what remains and reads nothing for a negative length; a short count is how
// giflib learns the data has ended, e.g. 10 bytes asked with 4 left returns 4.
int ReadFromMemory(GifFileType* gif, GifByteType* into, int length) {
  auto* input = static_cast<MemoryInput*>(gif->UserData);
  const std::size_t count =
      std::min(input->data->size() - input->at, static_cast<std::size_t>(std::max(length, 0)));
  std::memcpy(into, input->data->data() + input->at, count);
  input->at += count;
  return static_cast<int>(count);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

// giflib reports a file that stops early as a failed read.
std::string GifFault(int code, const MemoryInput& input) {
  // Tested before the code, so any fault that happens once the cursor has reached the end reads as
  // an early end, whatever giflib reported.
  if (input.AtEnd()) return "bad GIF: the file ends early";
  // giflib's name for an LZW code size above 8 bits, among others.
  if (code == D_GIF_ERR_READ_FAILED) return "bad GIF: Corrupt GIF";
  const char* text = GifErrorString(code);
  return std::string("bad GIF: ") + (text != nullptr ? text : "unknown fault");
}

GifHandle OpenGif(MemoryInput& input, std::string& error) {
  int code = 0;
  GifHandle gif(DGifOpen(&input, ReadFromMemory, &code));
  if (!gif) error = GifFault(code, input);
  return gif;
}

// Extensions are passed over; a graphic control block sets how the next
// frame is drawn and disposed of.
bool ReadExtension(GifFileType* gif, GraphicsControlBlock& control) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
  // A graphic control block has four data bytes and block[0] is its length, so only a well-formed
  // one is decoded; any other extension is just read through.
  if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] == 4)
    DGifExtensionToGCB(block[0], block + 1, &control);
  // Sub-blocks are consumed until giflib hands back null, which leaves the stream at the next
  // record.
  while (block != nullptr) {
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
  }
  return true;
}

// Reads an image's compressed sub-blocks without decoding them, so the stream stays in step for
// frames that are not drawn.
bool SkipImageData(GifFileType* gif) {
  int code_size = 0;
  GifByteType* block = nullptr;
  if (DGifGetCode(gif, &code_size, &block) == GIF_ERROR) return false;
  while (block != nullptr) {
    if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
  }
  return true;
}

// The row of the frame that the `stored`th row of an interlaced frame is:
// rows 0, 8, 16, ... come first, then 4, 12, ..., then 2, 6, ..., then the
// odd ones.
std::size_t InterlacedRow(std::size_t stored, std::size_t height) {
  constexpr std::size_t kStart[] = {0, 4, 2, 1};
  constexpr std::size_t kStep[] = {8, 8, 4, 2};
  // For height 10 the passes hold 2, 1, 2 and 5 rows, so stored row 3 is past pass 0 (rows 0, 8)
  // and pass 1 (row 4) and lands on row 2; `height` comes back only for a stored index at or past
  // the height.
  for (int pass = 0; pass < 4; ++pass) {
    const std::size_t rows =
        height > kStart[pass] ? (height - kStart[pass] + kStep[pass] - 1) / kStep[pass] : 0;
    if (stored < rows) return kStart[pass] + stored * kStep[pass];
    stored -= rows;
  }
  return height;
}

// The part of a frame's rectangle that lies on the logical screen.
struct Clip {
  std::size_t left = 0, top = 0, right = 0, bottom = 0;
};

Clip ClipFrame(const GifImageDesc& frame, const LightImage& canvas) {
  // Both ends are capped at the limit and `to` never falls below `from`, so a frame wholly off the
  // screen gives an empty span; e.g. start 90, length 20, limit 100 gives [90, 100).
  auto cut = [](int start, int length, std::size_t limit) {
    const std::size_t from = std::min(static_cast<std::size_t>(std::max(start, 0)), limit);
    const std::size_t to =
        std::min(static_cast<std::size_t>(std::max(start, 0)) + std::max(length, 0), limit);
    return std::pair{from, std::max(from, to)};
  };
  auto [left, right] = cut(frame.Left, frame.Width, canvas.width);
  auto [top, bottom] = cut(frame.Top, frame.Height, canvas.height);
  return {left, top, right, bottom};
}

// Draws the frame just described onto the canvas, within `clip`: a frame
// may reach past the logical screen, and what lies past it is read and
// dropped. Colours past the end of the table, like the transparent one,
// leave the canvas as it is. `changed` is set when a pixel takes a new value.
bool DrawFrame(GifFileType* gif, const GraphicsControlBlock& control, std::size_t max_pixels,
               const Clip& clip, LightImage& canvas, bool& changed, std::string& error,
               const MemoryInput& input) {
  const GifImageDesc& frame = gif->Image;
  // A frame's own colour table takes precedence over the screen's global one.
  const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
  if (colours == nullptr) {
    error = "bad GIF: a frame without a colour table";
    return false;
  }
  const auto width = static_cast<std::size_t>(std::max(frame.Width, 0));
  const auto height = static_cast<std::size_t>(std::max(frame.Height, 0));
  // Even an empty frame's data must be read to reach the next record; success depends only on that
  // skip.
  if (width == 0 || height == 0) {
    if (!SkipImageData(gif)) error = GifFault(gif->Error, input);
    return error.empty();
  }
  // Compared by division so that width times height cannot overflow.
  if (width > max_pixels / height) {
    error = "a GIF frame of " + std::to_string(width) + "x" + std::to_string(height) +
            " pixels is larger than the " + std::to_string(max_pixels) + " pixels picmake reads";
    return false;
  }
  // Both tables start zeroed, so a colour index at or past ColorCount has `paints` false and
  // leaves the canvas as it is.
  std::array<std::uint16_t, 256> light{};
  std::array<bool, 256> paints{};
  for (int i = 0; i < colours->ColorCount && i < 256; ++i) {
    const GifColorType& c = colours->Colors[i];
    light[i] = Luminance(LightOfSrgb8(c.Red), LightOfSrgb8(c.Green), LightOfSrgb8(c.Blue));
    paints[i] = i != control.TransparentColor;
  }
  // Columns of the frame that land on the screen.
  const std::int64_t left = frame.Left;
  const bool lands = clip.left < clip.right;
  // Frame columns whose screen columns lie in the clip; when nothing lands both are 0, so rows are
  // still read but nothing is drawn.
  const std::size_t first = lands ? static_cast<std::size_t>(std::int64_t(clip.left) - left) : 0;
  const std::size_t last = lands ? static_cast<std::size_t>(std::int64_t(clip.right) - left) : 0;
  std::vector<GifPixelType> line(width);
  for (std::size_t stored = 0; stored < height; ++stored) {
    // Every row is read, even one that falls off the screen, because giflib decodes the rows in
    // sequence.
    if (DGifGetLine(gif, line.data(), static_cast<int>(width)) == GIF_ERROR) {
      error = GifFault(gif->Error, input);
      return false;
    }
    const std::size_t row = frame.Interlace ? InterlacedRow(stored, height) : stored;
    const std::int64_t y = std::int64_t{frame.Top} + static_cast<std::int64_t>(row);
    if (y < std::int64_t(clip.top) || y >= std::int64_t(clip.bottom)) continue;
    std::uint16_t* out = canvas.light.data() + static_cast<std::size_t>(y) * canvas.width;
    for (std::size_t i = first; i < last; ++i) {
      if (!paints[line[i]]) continue;
      std::uint16_t& pixel = out[static_cast<std::size_t>(left + std::int64_t(i))];
      // Only ever set here, never cleared; the caller resets it after handing a frame out.
      if (pixel != light[line[i]]) changed = true;
      pixel = light[line[i]];
    }
  }
  return true;
}

// The canvas under a frame that is disposed of to what was there before:
// only its rectangle is kept, as only that changes.
struct SavedPart {
  Clip clip;
  std::vector<std::uint16_t> light;
};

SavedPart SavePart(const LightImage& canvas, const Clip& clip) {
  SavedPart saved{clip, {}};
  // Rows are stored back to back, each the clip's width, in the order RestorePart reads them.
  for (std::size_t y = clip.top; y < clip.bottom; ++y) {
    auto row = canvas.light.begin() + static_cast<std::ptrdiff_t>(y * canvas.width);
    saved.light.insert(saved.light.end(), row + static_cast<std::ptrdiff_t>(clip.left),
                       row + static_cast<std::ptrdiff_t>(clip.right));
  }
  return saved;
}

bool RestorePart(LightImage& canvas, const SavedPart& saved) {
  bool changed = false;
  auto from = saved.light.begin();
  const auto span = static_cast<std::ptrdiff_t>(saved.clip.right - saved.clip.left);
  // `from` moves on by one clip width per row, matching the layout SavePart wrote.
  for (std::size_t y = saved.clip.top; y < saved.clip.bottom; ++y, from += span) {
    auto row =
        canvas.light.begin() + static_cast<std::ptrdiff_t>(y * canvas.width + saved.clip.left);
    if (!std::equal(from, from + span, row)) changed = true;
    std::copy(from, from + span, row);
  }
  return changed;
}

// Light 0 is the dark screen that transparent areas show.
bool MakeTransparent(LightImage& canvas, const Clip& clip) {
  bool changed = false;
  for (std::size_t y = clip.top; y < clip.bottom; ++y) {
    auto row = canvas.light.begin() + static_cast<std::ptrdiff_t>(y * canvas.width);
    auto from = row + static_cast<std::ptrdiff_t>(clip.left);
    auto to = row + static_cast<std::ptrdiff_t>(clip.right);
    if (std::any_of(from, to, [](std::uint16_t light) { return light != 0; })) changed = true;
    std::fill(from, to, 0);
  }
  return changed;
}

}  // namespace

bool DecodeGifFrames(const Bytes& data, std::size_t max_pixels, const TakeFrame& take_frame,
                     std::string& error, bool first_only) {
  // `input` must outlive the handle, since giflib keeps a pointer to it as UserData.
  MemoryInput input{&data};
  GifHandle gif = OpenGif(input, error);
  if (!gif) return false;
  LightImage canvas;
  canvas.width = static_cast<std::size_t>(std::max(gif->SWidth, 0));
  canvas.height = static_cast<std::size_t>(std::max(gif->SHeight, 0));
  if (canvas.width == 0 || canvas.height == 0) {
    error = "the image has no pixels";
    return false;
  }
  if (canvas.width > max_pixels / canvas.height) {
    error = "the image of " + std::to_string(canvas.width) + "x" + std::to_string(canvas.height) +
            " pixels is larger than the " + std::to_string(max_pixels) + " pixels picmake reads";
    return false;
  }
  canvas.light.assign(canvas.width * canvas.height, 0);
  // Put back after every frame, so a control block governs only the image that follows it.
  const GraphicsControlBlock kNoControl{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
  GraphicsControlBlock control = kNoControl;
  std::size_t frames = 0;
  // take_frame's second argument is true only for a frame after the first that left the canvas as
  // it was last handed out.
  bool changed = true;  // the canvas differs from the last frame given
  for (;;) {
    // A file whose data runs out after a whole frame, without a trailer, ends here cleanly, as
    // does the first frame when `first_only` is set.
    if (frames > 0 && (input.AtEnd() || first_only)) return true;
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) {
      error = GifFault(gif->Error, input);
      return false;
    }
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      if (!ReadExtension(gif.get(), control)) {
        error = GifFault(gif->Error, input);
        return false;
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) {
      error = "bad GIF: an unknown block";
      return false;
    }
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
      error = GifFault(gif->Error, input);
      return false;
    }
    const Clip clip = ClipFrame(gif->Image, canvas);
    SavedPart before;
    // Saved before drawing, because this disposal puts back what lay under the frame.
    if (control.DisposalMode == DISPOSE_PREVIOUS) before = SavePart(canvas, clip);
    if (!DrawFrame(gif.get(), control, max_pixels, clip, canvas, changed, error, input))
      return false;
    // The caller sees the frame before its disposal is applied.
    take_frame(canvas, frames > 0 && !changed);
    ++frames;
    changed = false;
    // Whatever disposal changes is carried into `changed`, so the next frame is compared with the
    // disposed canvas.
    if (control.DisposalMode == DISPOSE_BACKGROUND) {
      changed = MakeTransparent(canvas, clip);
    } else if (control.DisposalMode == DISPOSE_PREVIOUS) {
      changed = RestorePart(canvas, before);
    }
    control = kNoControl;
  }
  if (frames == 0) {
    error = "bad GIF: no frame";
    return false;
  }
  return true;
}

// Draws nothing and checks no sizes; any fault ends the count with the frames read whole so far.
std::size_t CountGifFrames(const Bytes& data) {
  MemoryInput input{&data};
  std::string error;
  GifHandle gif = OpenGif(input, error);
  std::size_t frames = 0;
  if (!gif) return frames;
  GraphicsControlBlock control{};
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    // The end of the data is checked first, so a file without a trailer stops the count cleanly.
    if (input.AtEnd() || DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return frames;
    if (type == EXTENSION_RECORD_TYPE) {
      if (!ReadExtension(gif.get(), control)) return frames;
    } else if (type == IMAGE_DESC_RECORD_TYPE) {
      // A frame is counted only once its data has been read through.
      if (DGifGetImageDesc(gif.get()) == GIF_ERROR || !SkipImageData(gif.get())) return frames;
      ++frames;
    } else {
      return frames;
    }
  }
}
