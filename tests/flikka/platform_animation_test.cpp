// A show recorded as an animation (FLIKKA_DISPLAY=animation): the frames,
// read back by giflib and by ffprobe, are the screens the show put up, at
// the monitor's shape and in the phosphor's colour, each as long as it
// stayed on the virtual clock. Also the settings that go with it, and the
// screens dumped as PNG for viewing.

#include <gif_lib.h>

#include <cstring>
#include <sstream>

#include "tests/flikka/engine_support.h"
#include "tests/flikka/graphics_decoders.h"
#include "tests/support/Skip.h"

namespace flikka_test {
namespace {

using flikka_graphics_test::Colour;
using flikka_graphics_test::DecodePng;
using flikka_graphics_test::Image;

const Colour kAmber{0xFF, 0xB0, 0x00};
const Colour kGreen{0x33, 0xFF, 0x33};
const Colour kBlack{0, 0, 0};

// The screen as the monitor showed it: monitor row y shows scan line
// y * lines / monitor_lines, the width kept.
Frame MonitorFrame(const Frame& screen, int monitor_height) {
  Frame out = BlankFrame(screen.width, monitor_height);
  for (int y = 0; y < monitor_height; ++y) {
    const int line = y * screen.height / monitor_height;
    for (int x = 0; x < screen.width; ++x) {
      out.pixels[static_cast<std::size_t>(y) * out.width + x] =
          screen.pixels[static_cast<std::size_t>(line) * screen.width + x];
    }
  }
  return out;
}

struct GifShow {
  std::vector<Frame> frames;  // each composed over the ones before
  std::vector<int> delays_cs;
  bool colours_right = false;
  int repeats = -1;  // the loop extension's count; -1 without one (played once)
};

// The NETSCAPE2.0 block among the extensions before the first frame.
int GifRepeats(const GifFileType* gif) {
  if (gif->ImageCount == 0) return -1;
  const SavedImage& first = gif->SavedImages[0];
  for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
    const ExtensionBlock& block = first.ExtensionBlocks[i];
    const ExtensionBlock& data = first.ExtensionBlocks[i + 1];
    if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
        std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && data.ByteCount == 3 &&
        data.Bytes[0] == 1) {
      return data.Bytes[1] | data.Bytes[2] << 8;
    }
  }
  return -1;
}

// acTL's play count (0: without end); -1 without the chunk.
long ApngPlays(const Bytes& file) {
  const std::string text(file.begin(), file.end());
  const std::size_t at = text.find("acTL");
  if (at == std::string::npos || at + 12 > file.size()) return -1;
  long plays = 0;
  for (std::size_t i = at + 8; i < at + 12; ++i) plays = plays << 8 | file[i];
  return plays;
}

// Decoded by giflib, each frame drawn over the canvas as a viewer does.
GifShow ReadGif(const fs::path& path, const Colour& lit) {
  GifShow show;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr || DGifSlurp(gif) != GIF_OK) {
    ADD_FAILURE() << "giflib refuses " << path;
    if (gif != nullptr) DGifCloseFile(gif, &error);
    return show;
  }
  const ColorMapObject* map = gif->SColorMap;
  show.colours_right =
      map != nullptr && map->ColorCount == 2 &&
      Colour{map->Colors[0].Red, map->Colors[0].Green, map->Colors[0].Blue} == kBlack &&
      Colour{map->Colors[1].Red, map->Colors[1].Green, map->Colors[1].Blue} == lit;
  Frame canvas = BlankFrame(gif->SWidth, gif->SHeight);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const GifImageDesc& d = image.ImageDesc;
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        canvas.pixels[static_cast<std::size_t>(d.Top + y) * canvas.width + d.Left + x] =
            image.RasterBits[static_cast<std::size_t>(y) * d.Width + x];
      }
    }
    GraphicsControlBlock gcb = {};
    DGifSavedExtensionToGCB(gif, i, &gcb);
    show.frames.push_back(canvas);
    show.delays_cs.push_back(gcb.DelayTime);
  }
  show.repeats = GifRepeats(gif);
  DGifCloseFile(gif, &error);
  return show;
}

// A drawn-only picture, then two shown ones over it, then the second again:
// the blank screen before the first picture and the drawn-only one last no
// time and are left out; the repeated screen merges with the one before.
std::vector<Pic> Show() {
  Pic under = CgaPic(PatternBlock(640, 200, 7));
  under.draw_only = 1;
  return {under, CgaPic(PatternBlock(100, 50, 1), 8, 4), CgaPic(PatternBlock(640, 200, 2)),
          CgaPic(PatternBlock(640, 200, 2))};
}

std::vector<std::string> AnimationSettings(const std::string& output) {
  return {"FLIKKA_DISPLAY=animation", "FLIKKA_OUTPUT=" + output, "FLIKKA_COLORS=amber",
          "FLIKKA_KEYS=", "FLIKKA_DUMP=frames"};
}

// Shown twice (the second time from memory), 1.23 s a screen: the screens
// the dump wrote, merged where the same, each as long as it stayed. The
// second pass shows what the first did, so the file holds one pass,
// played twice (a GIF counts one repeat).
TEST(Animation, GifFramesAndDelaysAreTheVirtualClocksShow) {
  TempDir dir;
  WriteFile(dir / "SHOW.PIC", PicBytes(Show()));
  fs::create_directory(dir / "frames");
  RunResult run =
      RunProgram(FLIKKA_BIN, dir.path(), {"SHOW", "/D1234", "/R2"}, AnimationSettings("show.gif"));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::vector<Frame> dumps = ReadDumps(dir / "frames");
  ASSERT_EQ(dumps.size(), 6u);
  ASSERT_EQ(dumps[2], dumps[1]);
  const GifShow gif = ReadGif(dir / "show.gif", kAmber);
  EXPECT_TRUE(gif.colours_right);
  EXPECT_EQ(gif.delays_cs, (std::vector<int>{123, 246}));
  EXPECT_EQ(gif.repeats, 1);
  ASSERT_EQ(gif.frames.size(), 2u);
  const std::size_t shown[] = {0, 1};
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(gif.frames[i] == MonitorFrame(dumps[shown[i]], 480)) << "frame " << i;
  }
  // The recording took no real time, and the show's own output is as ever.
  EXPECT_NE(run.output.find("Number of screens in file: 3."), std::string::npos) << run.output;
}

// The same show as APNG, read by ffprobe: the one pass's two frames of
// 640 x 480, played twice.
TEST(Animation, ApngAsAVideoReaderSeesIt) {
  TempDir dir;
  WriteFile(dir / "SHOW.PIC", PicBytes(Show()));
  fs::create_directory(dir / "frames");
  RunResult run =
      RunProgram(FLIKKA_BIN, dir.path(), {"SHOW", "/D1234", "/R2"}, AnimationSettings("show.apng"));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // libpng takes the file as a still picture: its first frame.
  const Bytes file = ReadFileBytes(dir / "show.apng");
  Image first;
  ASSERT_TRUE(DecodePng(std::string(file.begin(), file.end()), first));
  EXPECT_EQ(first.width, 640);
  EXPECT_EQ(first.height, 480);
  const Frame expected = MonitorFrame(ReadDumps(dir / "frames")[0], 480);
  int wrong = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const bool lit = expected.pixels[static_cast<std::size_t>(y) * 640 + x] != 0;
      if (!(first.At(x, y) == (lit ? kAmber : kBlack))) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
  RunResult probe = RunProgram("/usr/bin/ffprobe", dir.path(),
                               {"-v", "error", "-select_streams", "v", "-show_entries",
                                "stream=codec_name,width,height:frame=pkt_duration_time", "-of",
                                "default=noprint_wrappers=1", "show.apng"});
  if (probe.exit_code == 127) SKIP_WITHOUT("ffprobe (package ffmpeg)");
  ASSERT_EQ(probe.exit_code, 0) << probe.output;
  EXPECT_NE(probe.output.find("codec_name=apng"), std::string::npos) << probe.output;
  EXPECT_NE(probe.output.find("width=640"), std::string::npos);
  EXPECT_NE(probe.output.find("height=480"), std::string::npos);
  std::vector<std::string> durations;
  std::istringstream lines(probe.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("pkt_duration_time=")) durations.push_back(line.substr(18));
  }
  EXPECT_EQ(durations, (std::vector<std::string>{"1.230000", "2.460000"})) << probe.output;
  EXPECT_EQ(ApngPlays(file), 2);
}

// An endless show (/R0) without keys repeats exactly: once its second pass
// has shown the first again, the recording holds the first pass, played
// without end, and the show ends by itself with its statistics. So, too,
// a show read from the file on every pass because memory holds one screen.
TEST(Animation, AnEndlessShowIsOnePassPlayedWithoutEnd) {
  struct Case {
    std::string output;
    std::vector<std::string> more;
    const char* why;
  };
  const Case kCases[] = {
      {"show.gif", {}, "replayed from memory"},
      {"show.apng", {}, "as APNG"},
      {"show.gif", {"FLIKKA_MEMORY=20000"}, "read again on every pass"},
  };
  for (const Case& c : kCases) {
    TempDir dir;
    WriteFile(dir / "SHOW.PIC", PicBytes(Show()));
    fs::create_directory(dir / "frames");
    std::vector<std::string> settings = AnimationSettings(c.output);
    settings.insert(settings.end(), c.more.begin(), c.more.end());
    RunResult run = RunProgram(FLIKKA_BIN, dir.path(), {"SHOW", "/D1234", "/R0"}, settings);
    ASSERT_EQ(run.exit_code, 0) << c.why << run.output;
    EXPECT_NE(run.output.find("Number of screens in file: 3."), std::string::npos) << run.output;
    const Bytes file = ReadFileBytes(dir / c.output);
    if (c.output == "show.apng") {
      EXPECT_EQ(ApngPlays(file), 0) << c.why;
      continue;
    }
    const GifShow gif = ReadGif(dir / c.output, kAmber);
    EXPECT_EQ(gif.delays_cs, (std::vector<int>{123, 246})) << c.why;
    EXPECT_EQ(gif.repeats, 0) << c.why;
  }
}

// A show a key may still reach does not repeat for sure: it is recorded as
// it comes, and the frame limit ends the recording and the show, with a
// line that says so.
TEST(Animation, TheFrameLimitEndsARecording) {
  TempDir dir;
  WriteFile(dir / "SHOW.PIC",
            PicBytes({CgaPic(PatternBlock(640, 200, 1)), CgaPic(PatternBlock(640, 200, 2))}));
  RunResult run = RunProgram(FLIKKA_BIN, dir.path(), {"SHOW", "/D100", "/R0"},
                             {"FLIKKA_DISPLAY=animation", "FLIKKA_OUTPUT=show.gif",
                              "FLIKKA_KEYS=999999999:x", "FLIKKA_FRAME_LIMIT=5"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("flikka: FLIKKA_OUTPUT: show.gif: the recording ends at its limit of "
                            "5 frames"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("Buffer was cleared 0 times."), std::string::npos) << run.output;
  const GifShow gif = ReadGif(dir / "show.gif", Colour{255, 255, 255});
  EXPECT_EQ(gif.delays_cs, (std::vector<int>(5, 10)));
  EXPECT_EQ(gif.repeats, -1);
}

// A key ends the show: what was shown until then is recorded, the last
// screen as long as it stayed; a Hercules show is 720 x 540.
TEST(Animation, AKeyEndsTheRecordingWithTheShow) {
  TempDir dir;
  WriteFile(dir / "SHOW.PIC",
            PicBytes({HercPic(PatternBlock(720, 348, 1)), HercPic(PatternBlock(720, 348, 2)),
                      HercPic(PatternBlock(720, 348, 3))}));
  // Keyboard tests: 100 in each screen's wait, one after each picture.
  RunResult run = RunProgram(FLIKKA_BIN, dir.path(), {"SHOW", "/D1000"},
                             {"FLIKKA_DISPLAY=animation", "FLIKKA_OUTPUT=show.gif",
                              "FLIKKA_COLORS=green", "FLIKKA_KEYS=150:x"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const GifShow gif = ReadGif(dir / "show.gif", kGreen);
  EXPECT_TRUE(gif.colours_right);
  EXPECT_EQ(gif.delays_cs, (std::vector<int>{100, 49}));
  ASSERT_FALSE(gif.frames.empty());
  EXPECT_EQ(gif.frames[0].width, 720);
  EXPECT_EQ(gif.frames[0].height, 540);
}

// Faults in the settings stop flikka at start, before any show, and leave
// no file behind.
TEST(Animation, SettingsThatCannotBeRecorded) {
  TempDir dir;
  WriteFile(dir / "SHOW.PIC", PicBytes({CgaPic(PatternBlock(8, 8, 1))}));
  fs::create_directory(dir / "taken.gif");
  struct Case {
    std::vector<std::string> settings;
    const char* message;
  };
  const Case kCases[] = {
      {{"FLIKKA_DISPLAY=animation"},
       "FLIKKA_DISPLAY: \"animation\" asked for, but FLIKKA_OUTPUT names no file"},
      {{"FLIKKA_DISPLAY=animation", "FLIKKA_OUTPUT=show.mp4"},
       "FLIKKA_OUTPUT: \"show.mp4\" does not end in .gif, .apng or .png"},
      {{"FLIKKA_DISPLAY=none", "FLIKKA_OUTPUT=show.gif"},
       "FLIKKA_OUTPUT: \"show.gif\" is only for FLIKKA_DISPLAY=animation"},
      {{"FLIKKA_DISPLAY=animation", "FLIKKA_OUTPUT=taken.gif"}, "FLIKKA_OUTPUT: taken.gif: "},
      {{"FLIKKA_DISPLAY=animation", "FLIKKA_OUTPUT=missing/show.gif"},
       "FLIKKA_OUTPUT: missing/show.gif: No such file or directory"},
      {{"FLIKKA_DISPLAY=none", "FLIKKA_DUMP_FORMAT=jpeg"},
       "FLIKKA_DUMP_FORMAT: \"jpeg\" is not pbm or png"},
      {{"FLIKKA_DISPLAY=animation", "FLIKKA_OUTPUT=show.gif", "FLIKKA_FRAME_LIMIT=0"},
       "FLIKKA_FRAME_LIMIT: \"0\" is not a frame count from 1 to 100000000"},
      {{"FLIKKA_DISPLAY=none", "FLIKKA_FRAME_LIMIT=10"},
       "FLIKKA_FRAME_LIMIT: \"10\" is only for FLIKKA_DISPLAY=animation"},
  };
  for (const Case& c : kCases) {
    RunResult run = RunProgram(FLIKKA_BIN, dir.path(), {"SHOW"}, c.settings);
    EXPECT_EQ(run.exit_code, 4) << c.message;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  }
  EXPECT_FALSE(fs::exists(dir / "show.gif"));
  EXPECT_FALSE(fs::exists(dir / "show.mp4"));
}

// A recording that cannot be written when the show ends is no success:
// a line naming the file and the cause, then the I/O error stop (101, the
// disk is full).
TEST(Animation, AFailedWriteAtTheEndIsNoSuccess) {
  TempDir dir;
  WriteFile(dir / "SHOW.PIC", PicBytes({CgaPic(PatternBlock(8, 8, 1))}));
  fs::create_symlink("/dev/full", dir / "full.gif");
  RunResult run =
      RunProgram(FLIKKA_BIN, dir.path(), {"SHOW", "/D100"},
                 {"FLIKKA_DISPLAY=animation", "FLIKKA_OUTPUT=full.gif", "FLIKKA_KEYS="});
  EXPECT_EQ(run.exit_code, 101) << run.output;
  EXPECT_NE(run.output.find("flikka: FLIKKA_OUTPUT: full.gif: "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Runtime error 101 at "), std::string::npos) << run.output;
}

// FLIKKA_DUMP_FORMAT=png: the dumped screens as the monitor showed them.
TEST(ScreenDumpPng, MonitorShapeInThePhosphorsColour) {
  TempDir dir;
  const Pic pic = HercPic(PatternBlock(720, 348, 5));
  WriteFile(dir / "SHOW.PIC", PicBytes({pic}));
  fs::create_directory(dir / "frames");
  RunResult run = RunFlikka(
      dir.path(), {"SHOW"},
      {"FLIKKA_DUMP=frames", "FLIKKA_DUMP_FORMAT=png", "FLIKKA_COLORS=green", "FLIKKA_KEYS="});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_FALSE(fs::exists(dir / "frames" / "00001.pbm"));
  const Bytes file = ReadFileBytes(dir / "frames" / "00001.png");
  Image image;
  ASSERT_TRUE(DecodePng(std::string(file.begin(), file.end()), image));
  ASSERT_EQ(image.width, 720);
  ASSERT_EQ(image.height, 540);
  Frame screen = BlankFrame(kHercWidth, kHercHeight);
  DrawInto(screen, pic);
  const Frame expected = MonitorFrame(screen, 540);
  int wrong = 0;
  for (int y = 0; y < 540; ++y) {
    for (int x = 0; x < 720; ++x) {
      const bool lit = expected.pixels[static_cast<std::size_t>(y) * 720 + x] != 0;
      if (!(image.At(x, y) == (lit ? kGreen : kBlack))) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace flikka_test
