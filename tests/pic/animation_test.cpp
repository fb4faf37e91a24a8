// Animations as a real reader sees them: giflib decodes the GIF frames and
// their delays; the APNG chunks are walked with their CRCs and each frame's
// data inflated.

#include "pic/Animation.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pic/PixelScale.h"

using pic::AdapterGeometry;
using pic::AddAnimationFrame;
using pic::Animation;
using pic::AnimationFormat;
using pic::AnimationFormatOf;
using pic::FinishAnimation;
using pic::kCgaGeometry;
using pic::kHerculesGeometry;
using pic::MonitorHeight;
using pic::MonitorView;
using pic::PixelBitmap;
using pic::StartAnimation;

namespace {

PixelBitmap Filled(int width, int height, int lit_from_x) {
  PixelBitmap b;
  b.width = width;
  b.height = height;
  b.pixels.assign(static_cast<std::size_t>(width) * height, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = lit_from_x; x < width; ++x) b.pixels[static_cast<std::size_t>(y) * width + x] = 1;
  }
  return b;
}

// Starts an animation with a two-colour palette whose lit colour is FF B0 00, then adds one frame
// per duration. Frame i is lit from column i % width, so each frame differs from the one before it
// by exactly one column. Failures are recorded without stopping, and the finished file bytes are
// returned.
std::vector<std::uint8_t> Encode(AnimationFormat format, const std::vector<long long>& durations,
                                 int width = 8, int height = 4, unsigned plays = 1) {
  std::string error;
  Animation a = StartAnimation(format, width, height, {0xFF, 0xB0, 0x00}, error, plays);
  EXPECT_TRUE(a) << error;
  for (std::size_t i = 0; i < durations.size(); ++i) {
    EXPECT_TRUE(AddAnimationFrame(*a, Filled(width, height, static_cast<int>(i % width)),
                                  durations[i], error))
        << error;
  }
  std::vector<std::uint8_t> file;
  EXPECT_TRUE(FinishAnimation(*a, file, error)) << error;
  return file;
}

// Holds the delay in hundredths, taken from the frame's Graphics Control Block, and the rectangle
// from its image descriptor.
struct GifFrame {
  int delay_cs = 0;
  int left = 0, top = 0, width = 0, height = 0;
};

// giflib's input callback. UserData points to a pair of the source vector and the read offset;
// each call copies up to `size` bytes, fewer at the end, and advances the offset. For example, a
// 10-byte file at offset 8 asked for 4 bytes gives 2.
int ReadFromVector(GifFileType* gif, GifByteType* to, int size) {
  auto* at = static_cast<std::pair<const std::vector<std::uint8_t>*, std::size_t>*>(gif->UserData);
  const int n = static_cast<int>(std::min<std::size_t>(size, at->first->size() - at->second));
  std::copy_n(at->first->data() + at->second, n, to);
  at->second += static_cast<std::size_t>(n);
  return n;
}

// Decoded by giflib; the canvas size and colours checked on the way.
std::vector<GifFrame> GifFrames(const std::vector<std::uint8_t>& file, int width, int height) {
  // The pair stays on this frame and giflib keeps its address as UserData, so it must live until
  // DGifCloseFile, which runs before every return below.
  std::pair<const std::vector<std::uint8_t>*, std::size_t> at{&file, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&at, ReadFromVector, &error);
  std::vector<GifFrame> frames;
  // A refused file records a non-fatal failure and gives an empty list, closing the handle only if
  // one was opened.
  if (gif == nullptr || DGifSlurp(gif) != GIF_OK) {
    ADD_FAILURE() << "giflib refuses the file";
    if (gif != nullptr) DGifCloseFile(gif, &error);
    return frames;
  }
  EXPECT_EQ(gif->SWidth, width);
  EXPECT_EQ(gif->SHeight, height);
  // Palette entry 0 is black, and entry 1 is the lit colour that Encode passes to StartAnimation.
  EXPECT_EQ(gif->SColorMap->ColorCount, 2);
  EXPECT_EQ(gif->SColorMap->Colors[0].Red, 0);
  EXPECT_EQ(gif->SColorMap->Colors[1].Red, 0xFF);
  EXPECT_EQ(gif->SColorMap->Colors[1].Green, 0xB0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    GraphicsControlBlock gcb = {};
    EXPECT_EQ(DGifSavedExtensionToGCB(gif, i, &gcb), GIF_OK);
    // With DISPOSE_DO_NOT each frame is drawn over the last, which lets later frames store only a
    // changed rectangle.
    EXPECT_EQ(gcb.DisposalMode, DISPOSE_DO_NOT);
    const GifImageDesc& d = gif->SavedImages[i].ImageDesc;
    frames.push_back({gcb.DelayTime, d.Left, d.Top, d.Width, d.Height});
  }
  DGifCloseFile(gif, &error);
  return frames;
}

std::vector<int> Delays(const std::vector<GifFrame>& frames) {
  std::vector<int> delays;
  for (const GifFrame& f : frames) delays.push_back(f.delay_cs);
  return delays;
}

// GIF counts hundredths: rounding each frame alone would lose or gain time
// over a long show, so each frame ends at the hundredth nearest to its end
// on the clock.
TEST(GifAnimation, DelaysCarryTheRoundingSoTheTotalStaysRight) {
  struct Case {
    std::vector<long long> durations_ms;
    std::vector<int> delays_cs;
    const char* why;
  };
  // Ten frames of 13 ms end at 13, 26, ..., 130 ms, which are nearest to 1, 3, 4, 5, 7, 8, 9, 10,
  // 12, 13 hundredths; the differences give the expected delays. 700000 ms is 70000 hundredths, so
  // 65535 goes in the field and 4465 goes in an extra frame.
  const Case kCases[] = {
      {{1000, 2000}, {100, 200}, "whole hundredths pass as they are"},
      {{4, 4, 4, 3}, {0, 1, 0, 1}, "ends at 4, 8, 12, 15 ms: 0, 1, 1, 2 hundredths"},
      {{13, 13, 13, 13, 13, 13, 13, 13, 13, 13},
       {1, 2, 1, 1, 2, 1, 1, 1, 2, 1},
       "ten frames of 13 ms take 13 hundredths, not 10"},
      {{700000}, {65535, 4465}, "the 16-bit field: the rest follows as an unchanged frame"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const std::vector<GifFrame> frames =
        GifFrames(Encode(AnimationFormat::kGif, c.durations_ms), 8, 4);
    EXPECT_EQ(Delays(frames), c.delays_cs);
  }
}

// After the first frame only the changed rectangle is stored.
TEST(GifAnimation, LaterFramesHoldOnlyWhatChanged) {
  const std::vector<GifFrame> frames =
      GifFrames(Encode(AnimationFormat::kGif, {100, 100, 100}, 8, 4), 8, 4);
  ASSERT_EQ(frames.size(), 3u);
  // Lit from x = 0, then 1, then 2: the second and third change one column.
  EXPECT_EQ(frames[0].width, 8);
  EXPECT_EQ(frames[0].height, 4);
  // Frame 1 turns column 0 dark, so its rectangle is column 0 at full height; frame 2 turns column
  // 1 dark.
  EXPECT_EQ(frames[1].left, 0);
  EXPECT_EQ(frames[1].width, 1);
  EXPECT_EQ(frames[1].height, 4);
  EXPECT_EQ(frames[2].left, 1);
  EXPECT_EQ(frames[2].width, 1);
}

struct Chunk {
  std::string type;
  std::vector<std::uint8_t> data;
};

// Reads a big-endian 32-bit value, the order PNG uses for lengths, CRCs and fcTL fields.
std::uint32_t U32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// After the 8-byte signature, each chunk is a length, a 4-byte type, its data and a CRC, which is
// 12 bytes beyond the data. The walk stops when fewer than 12 bytes remain.
std::vector<Chunk> Chunks(const std::vector<std::uint8_t>& file) {
  std::vector<Chunk> chunks;
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (file.size() < 8 || !std::equal(kSignature, kSignature + 8, file.begin())) {
    ADD_FAILURE() << "no PNG signature";
    return chunks;
  }
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::uint32_t length = U32(&file[at]);
    Chunk c;
    c.type.assign(file.begin() + static_cast<long>(at) + 4,
                  file.begin() + static_cast<long>(at) + 8);
    c.data.assign(file.begin() + static_cast<long>(at) + 8,
                  file.begin() + static_cast<long>(at + 8 + length));
    const std::uint32_t crc =
        static_cast<std::uint32_t>(crc32(0, &file[at + 4], static_cast<uInt>(length + 4)));
    EXPECT_EQ(U32(&file[at + 8 + length]), crc) << c.type;
    chunks.push_back(std::move(c));
    at += 12 + length;
  }
  return chunks;
}

// APNG: acTL counts the frames and plays once; the sequence numbers of
// fcTL and fdAT run on without a gap; delays are milliseconds; each fdAT
// inflates to the rows its fcTL describes. (libpng itself reads the file
// as its first frame in the flikka tests.)
TEST(ApngAnimation, ChunksFramesAndDelays) {
  // The 70000 ms delay exceeds the 16-bit numerator at denominator 1000, so it is split into 65535
  // and 4465, giving four frames. The first fcTL comes before IDAT, so the default image is the
  // first frame.
  const std::vector<std::uint8_t> file = Encode(AnimationFormat::kApng, {1230, 4, 70000}, 8, 4);
  const std::vector<Chunk> chunks = Chunks(file);
  std::vector<std::string> types;
  for (const Chunk& c : chunks) types.push_back(c.type);
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "PLTE", "acTL", "fcTL", "IDAT", "fcTL", "fdAT",
                                             "fcTL", "fdAT", "fcTL", "fdAT", "IEND"}));
  ASSERT_EQ(chunks.size(), 12u);
  // The acTL data is the frame count followed by the play count.
  EXPECT_EQ(U32(chunks[2].data.data()), 4u) << "three frames, the last split in two";
  EXPECT_EQ(U32(chunks[2].data.data() + 4), 1u) << "played once";
  // fcTL and fdAT share one sequence counter, starting at 0.
  std::uint32_t sequence = 0;
  std::vector<int> delays;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    const Chunk& c = chunks[i];
    if (c.type != "fcTL" && c.type != "fdAT") continue;
    EXPECT_EQ(U32(c.data.data()), sequence++) << i;
    if (c.type == "fcTL") {
      ASSERT_EQ(c.data.size(), 26u);
      // fcTL layout: sequence, width, height, x and y take 4 bytes each, then the delay numerator
      // at offset 20, the denominator at 22, then dispose and blend, for 26 bytes in all.
      delays.push_back(c.data[20] << 8 | c.data[21]);
      EXPECT_EQ(c.data[22] << 8 | c.data[23], 1000);
      continue;
    }
    // In the expected order each fdAT comes straight after its fcTL, so the chunk before it holds
    // its size.
    const Chunk& control = chunks[i - 1];
    const std::uint32_t width = U32(control.data.data() + 4);
    const std::uint32_t height = U32(control.data.data() + 8);
    // Each row is one filter byte plus width bits rounded up to bytes; width 8 and height 4 give 4
    // * (1 + 1) = 8 bytes.
    std::vector<std::uint8_t> rows(height * (1 + (width + 7) / 8));
    uLongf size = static_cast<uLongf>(rows.size());
    // After its 4-byte sequence number, the fdAT data is a zlib stream that must inflate to
    // exactly the expected rows.
    EXPECT_EQ(
        uncompress(rows.data(), &size, c.data.data() + 4, static_cast<uLong>(c.data.size() - 4)),
        Z_OK);
    EXPECT_EQ(size, rows.size());
  }
  EXPECT_EQ(delays, (std::vector<int>{1230, 4, 65535, 4465}));
}

TEST(AnimationFormat, TakenFromTheName) {
  struct Case {
    const char* name;
    bool known;
    AnimationFormat format;
  };
  const Case kCases[] = {
      {"show.gif", true, AnimationFormat::kGif},      {"SHOW.GIF", true, AnimationFormat::kGif},
      {"a/show.apng", true, AnimationFormat::kApng},  {"show.png", true, AnimationFormat::kApng},
      {"show.mp4", false, AnimationFormat::kGif},     {"show", false, AnimationFormat::kGif},
      {"dir.gif/show", false, AnimationFormat::kGif},
  };
  for (const Case& c : kCases) {
    // The format is preset and checked only when the name is known. The cases ignore case, map
    // .png to APNG, and ignore an extension on a folder.
    AnimationFormat format = AnimationFormat::kGif;
    EXPECT_EQ(AnimationFormatOf(c.name, format), c.known) << c.name;
    if (c.known) {
      EXPECT_EQ(format, c.format) << c.name;
    }
  }
}

// The whole screen becomes 4:3, whatever the adapter; a part keeps its width.
TEST(MonitorView, SquarePixelsAsTheMonitorShowedThem) {
  struct Case {
    const AdapterGeometry* adapter;
    int height, monitor_height;
  };
  // The cases fit rounding to nearest: 1 * 2.4 gives 2, 17 * 540 / 348 ≈ 26.4 gives 26, and 1 *
  // 540 / 348 ≈ 1.55 gives 2.
  const Case kCases[] = {
      {&kCgaGeometry, 200, 480},    {&kHerculesGeometry, 348, 540}, {&kCgaGeometry, 5, 12},
      {&kHerculesGeometry, 17, 26}, {&kCgaGeometry, 1, 2},          {&kHerculesGeometry, 1, 2},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(MonitorHeight(*c.adapter, c.height), c.monitor_height)
        << c.adapter->name << " " << c.height;
  }
  // Row y of the view shows scan line y * 200 / 480.
  PixelBitmap lines = Filled(3, 200, 3);
  lines.pixels[static_cast<std::size_t>(7) * 3 + 1] = 1;
  const PixelBitmap view = MonitorView(kCgaGeometry, lines);
  ASSERT_EQ(view.width, 3);
  ASSERT_EQ(view.height, 480);
  for (int y = 0; y < 480; ++y) EXPECT_EQ(view.Lit(1, y), y * 200 / 480 == 7) << y;
}

// How often the whole plays: APNG counts the plays in acTL; GIF's
// NETSCAPE2.0 block counts the repeats after the first play (browsers play
// a count of 1 twice), so a file played once has no block, and 0 is
// without end in both.
TEST(AnimationPlays, LoopCountsAsReadersTakeThem) {
  struct Case {
    unsigned plays;
    int gif_repeats;  // -1: no loop block
    const char* why;
  };
  const Case kCases[] = {{1, -1, "once: no loop block, as before"},
                         {0, 0, "without end"},
                         {3, 2, "three plays, two repeats"},
                         {70000, 65535, "the 16-bit field holds no more"}};
  for (const Case& c : kCases) {
    const std::vector<std::uint8_t> apng =
        Encode(AnimationFormat::kApng, {100, 200}, 8, 4, c.plays);
    const std::vector<Chunk> chunks = Chunks(apng);
    ASSERT_GT(chunks.size(), 2u);
    // The acTL play count is written as given, 0 included.
    EXPECT_EQ(U32(chunks[2].data.data() + 4), c.plays) << c.why;
    const std::vector<std::uint8_t> gif = Encode(AnimationFormat::kGif, {100, 200}, 8, 4, c.plays);
    std::pair<const std::vector<std::uint8_t>*, std::size_t> at{&gif, 0};
    int error = 0;
    GifFileType* file = DGifOpen(&at, ReadFromVector, &error);
    ASSERT_TRUE(file != nullptr && DGifSlurp(file) == GIF_OK) << c.why;
    int repeats = -1;
    const SavedImage& first = file->SavedImages[0];
    // giflib attaches extensions to the image that follows them. The 11-byte NETSCAPE2.0
    // identifier block is followed by a data sub-block, and i + 1 < count makes sure that block
    // exists.
    for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
      const ExtensionBlock& block = first.ExtensionBlocks[i];
      if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
          std::string(reinterpret_cast<const char*>(block.Bytes), 11) == "NETSCAPE2.0") {
        const ExtensionBlock& data = first.ExtensionBlocks[i + 1];
        // Bytes[0] is the sub-block id, and Bytes[1..2] is the little-endian repeat count. For
        // example, 3 plays give 2 repeats, and 70000 plays stop at 65535.
        repeats = data.Bytes[1] | data.Bytes[2] << 8;
      }
    }
    EXPECT_EQ(repeats, c.gif_repeats) << c.why;
    EXPECT_EQ(file->ImageCount, 2) << c.why;
    DGifCloseFile(file, &error);
  }
}

}  // namespace
