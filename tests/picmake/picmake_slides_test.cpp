// picmake's slides: the blank screen before an image and what flikka makes
// of it, images centred in their box, letterboxes, the frames of animated
// GIFs, and folders and patterns as lists of images.

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <sys/stat.h>

#include <string>

#include "tests/flikka/engine_support.h"
#include "tests/picmake/picmake_run.h"
#include "tests/picmake/picture_support.h"

namespace flikka_test {
namespace {

// A raw PBM of the block's pixels (black = lit, as picmake takes PBM).
Bytes PbmOf(const Bytes& block) {
  std::string head =
      "P4\n" + std::to_string(BlockWidth(block)) + " " + std::to_string(BlockHeight(block)) + "\n";
  Bytes pbm(head.begin(), head.end());
  pbm.insert(pbm.end(), block.begin() + 4, block.end());
  return pbm;
}

Bytes Filled(int width, int height, bool lit) {
  return MakeBlock(width, height, [lit](int, int) { return lit; });
}

// --clear: the show of the wizard after the logo, as it was met: the wizard
// (405x348) drawn over the 720-wide logo left the logo's right part on the
// screen. A blank screen drawn before each image leaves only the current
// one, in the background's light.
TEST(PicmakeClear, EachScreenHoldsOnlyItsOwnPicture) {
  TempDir dir;
  Bytes logo = PatternBlock(720, 200, 1);
  Bytes wizard = PatternBlock(405, 348, 2);
  Bytes full = PatternBlock(720, 348, 3);
  Bytes small = PatternBlock(50, 30, 4);
  WriteFile(dir / "logo.pbm", PbmOf(logo));
  WriteFile(dir / "wizard.pbm", PbmOf(wizard));
  WriteFile(dir / "full.pbm", PbmOf(full));
  WriteFile(dir / "small.pbm", PbmOf(small));
  struct Case {
    const char* why;
    std::vector<std::string> args;
    bool lit;
  } cases[] = {
      {"an unlit blank screen by default", {"--clear"}, false},
      {"a lit one on request", {"--background=lit", "--clear"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<std::string> args{"-a", "hercules", "OUT.PIC"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(),
                {"logo.pbm", "wizard.pbm", "full.pbm", "-V1", "-p", "7,9", "small.pbm"});
    Made made = Make(dir.path(), args);
    ASSERT_EQ(made.exit_code, 0) << made.output;
    // Draw-only blank screens of the image's version before each image but
    // the one that covers the screen itself.
    Pic blank = HercPic(Filled(720, 348, c.lit));
    blank.draw_only = 1;
    Pic blank_v1 = blank;
    blank_v1.version = 1;
    Pic last = HercPic(small, 7, 9);
    last.version = 1;
    EXPECT_EQ(
        ReadFileBytes(dir / "OUT.PIC"),
        PicBytes({blank, HercPic(logo), blank, HercPic(wizard), HercPic(full), blank_v1, last}));

    // flikka shows four screens, each only its picture on the background,
    // also when the show is read again (/R2 with the memory for one screen).
    fs::remove_all(dir / "dump");
    fs::create_directory(dir / "dump");
    RunResult run = RunFlikka(
        dir.path(), {"OUT", "/R2"},
        {"FLIKKA_DUMP=" + (dir / "dump").string(), "FLIKKA_MEMORY=40000", "FLIKKA_KEYS="});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    std::vector<Frame> frames = ReadDumps(dir / "dump");
    ASSERT_EQ(frames.size(), 8u);
    const Pic shown[] = {HercPic(logo), HercPic(wizard), HercPic(full), last};
    for (std::size_t i = 0; i < frames.size(); ++i) {
      SCOPED_TRACE("screen " + std::to_string(i + 1));
      Frame expected = BlankFrame(kHercWidth, kHercHeight);
      DrawInto(expected, HercPic(Filled(720, 348, c.lit)));
      DrawInto(expected, shown[i % 4]);
      EXPECT_TRUE(frames[i] == expected);
    }
  }
  // Without --clear the file is as before, and the logo shows beside the
  // wizard.
  Made plain = Make(dir.path(), {"-a", "hercules", "OUT.PIC", "logo.pbm", "wizard.pbm"});
  ASSERT_EQ(plain.exit_code, 0) << plain.output;
  EXPECT_EQ(ReadFileBytes(dir / "OUT.PIC"), PicBytes({HercPic(logo), HercPic(wizard)}));
}

// --center: offsets worked out by hand; the odd pixel left over goes right
// of and below the image.
TEST(PicmakeCenter, PlacesTheImageInTheMiddleOfItsBox) {
  TempDir dir;
  WriteFile(dir / "small.pbm", PbmOf(PatternBlock(101, 51, 4)));
  WriteFile(dir / "wizard.pbm", PbmOf(PatternBlock(405, 348, 2)));
  WriteFile(dir / "wide.pbm", PbmOf(PatternBlock(700, 10, 5)));
  // A white square: fitted to 540x348 on Hercules (its pixels are 1.55
  // times as tall as wide), 200x83 in a 200x100 CGA box.
  picture_test::PngPicture square;
  square.width = 30;
  square.height = 30;
  square.samples = [](int, int) { return std::vector<unsigned>{255}; };
  WriteFile(dir / "square.png", picture_test::MakePng(square));
  struct Case {
    const char* why;
    std::vector<std::string> args;
    int x, y, width, height;
  } cases[] = {
      {"(640-101)/2, (200-51)/2", {"OUT.PIC", "--center", "small.pbm"}, 269, 74, 101, 51},
      {"the box runs from the position to the screen's edges",
       {"OUT.PIC", "-p", "100,50", "--center", "small.pbm"},
       100 + 219,
       50 + 49,
       101,
       51},
      {"the wizard in the middle of the Hercules screen",
       {"-a", "hercules", "OUT.PIC", "--center", "wizard.pbm"},
       157,
       0,
       405,
       348},
      {"a fitted image in the middle of the --size box",
       {"OUT.PIC", "-p", "10,10", "--fit", "--size=200x100", "--center", "--threshold=128",
        "square.png"},
       10,
       10 + 8,
       200,
       83},
      {"--no-center puts it back at the position",
       {"OUT.PIC", "--center", "-p", "3,4", "--no-center", "small.pbm"},
       3,
       4,
       101,
       51},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Made made = Make(dir.path(), c.args);
    ASSERT_EQ(made.exit_code, 0) << made.output;
    ASSERT_EQ(made.pictures.size(), 1u);
    EXPECT_EQ(made.pictures[0].x, c.x);
    EXPECT_EQ(made.pictures[0].y, c.y);
    EXPECT_EQ(BlockWidth(made.pictures[0].block), c.width);
    EXPECT_EQ(BlockHeight(made.pictures[0].block), c.height);
  }
  // Wider than the screen: centred, it starts left of it, and is refused
  // from its header like any image that does not fit.
  Made wide = Make(dir.path(), {"OUT.PIC", "--center", "wide.pbm"});
  EXPECT_EQ(wide.exit_code, 1);
  EXPECT_EQ(wide.output,
            "picmake: wide.pbm: the image of 700x10 pixels at -30,95 does not fit the CGA screen "
            "of 640x200 pixels (--fit scales it to fill the screen)\n");
  Made off = Make(dir.path(), {"OUT.PIC", "-p", "640,0", "--center", "small.pbm"});
  EXPECT_EQ(off.exit_code, 1);
  EXPECT_EQ(off.output, "picmake: small.pbm: no room on the CGA screen at 640,0\n");

  // A named background fills the letterbox: the picture is the whole box,
  // the image 90 columns in from either side.
  for (bool lit : {false, true}) {
    SCOPED_TRACE(lit ? "lit" : "unlit");
    Made boxed = Make(dir.path(), {"-a", "hercules", "OUT.PIC", "--fit", "--center",
                                   std::string("--background=") + (lit ? "lit" : "unlit"),
                                   "--threshold=128", "square.png"});
    ASSERT_EQ(boxed.exit_code, 0) << boxed.output;
    ASSERT_EQ(boxed.pictures.size(), 1u);
    Bytes expected = MakeBlock(720, 348, [lit](int x, int) { return (x >= 90 && x < 630) || lit; });
    EXPECT_EQ(boxed.pictures[0].block, expected);
    EXPECT_EQ(boxed.pictures[0].x, 0);
    EXPECT_EQ(boxed.pictures[0].y, 0);
  }
}

// An animated GIF made with giflib: a 6x2 screen, white (1), black (0) and
// a transparent colour (2); each frame exercises one rule of composition.
Bytes AnimatedGif(bool with_trailer = true) {
  using picture_test::GifFrame;
  std::vector<GifFrame> frames;
  // White, but for a transparent pixel at (3,1) over the empty screen.
  frames.push_back({0, 0, 6, 2, {1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1}, 2, DISPOSE_DO_NOT});
  // Black at (1,0), transparent at (2,0); the rectangle then becomes
  // transparent (dark) again.
  frames.push_back({1, 0, 2, 1, {0, 2}, 2, DISPOSE_BACKGROUND});
  // Black at (4,1) and (5,1); then what was under it comes back.
  frames.push_back({4, 1, 2, 1, {0, 0}, NO_TRANSPARENT_COLOR, DISPOSE_PREVIOUS});
  // Black at (0,1), left in place (no disposal named).
  frames.push_back({0, 1, 1, 1, {0}, NO_TRANSPARENT_COLOR, DISPOSAL_UNSPECIFIED});
  // Black at (5,0); the two columns past the screen's edge are cut off.
  frames.push_back({5, 0, 3, 1, {0, 0, 0}, NO_TRANSPARENT_COLOR, DISPOSAL_UNSPECIFIED});
  Bytes gif =
      picture_test::MakeGif(6, 2, {{0, 0, 0}, {255, 255, 255}, {9, 9, 9}, {1, 2, 3}}, frames);
  if (!with_trailer) gif.pop_back();
  return gif;
}

// The screens the frames should give, as rows of 6 characters, '#' lit.
Bytes ScreenOf(const char* top, const char* bottom) {
  return MakeBlock(6, 2, [&](int x, int y) { return (y == 0 ? top : bottom)[x] == '#'; });
}

TEST(PicmakeFrames, EveryFrameComposedWithItsDisposal) {
  TempDir dir;
  WriteFile(dir / "anim.gif", AnimatedGif());
  WriteFile(dir / "untrailed.gif", AnimatedGif(false));
  const Bytes expected[] = {
      ScreenOf("######", "###.##"),  // transparency over the empty screen is dark
      ScreenOf("#.####", "###.##"),  // the frame's transparent pixel keeps what is under it
      ScreenOf("#..###", "###..."),  // after the background disposal
      ScreenOf("#..###", ".##.##"),  // after the previous disposal
      ScreenOf("#..##.", ".##.##"),  // cut at the edge of the screen
  };
  for (const char* name : {"anim.gif", "untrailed.gif"}) {
    SCOPED_TRACE(name);
    Made made = Make(dir.path(), {"OUT.PIC", "-p", "2,3", "--frames", name});
    ASSERT_EQ(made.exit_code, 0) << made.output;
    EXPECT_EQ(made.output, "");
    ASSERT_EQ(made.pictures.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
      SCOPED_TRACE("frame " + std::to_string(i + 1));
      EXPECT_EQ(made.pictures[i].block, expected[i]);
      EXPECT_EQ(made.pictures[i].x, 2);
      EXPECT_EQ(made.pictures[i].y, 3);
    }
  }
  // Without --frames: the first frame, as before, and a warning.
  Made first = Make(dir.path(), {"OUT.PIC", "-p", "2,3", "anim.gif"});
  ASSERT_EQ(first.exit_code, 0) << first.output;
  EXPECT_EQ(first.output,
            "picmake: anim.gif: an animated GIF of 5 frames: only the first is taken (--frames "
            "takes every frame)\n");
  ASSERT_EQ(first.pictures.size(), 1u);
  EXPECT_EQ(first.pictures[0].block, expected[0]);
  // --clear blanks the screen once, before the first frame: each frame
  // covers the one before it.
  Made cleared = Make(dir.path(), {"OUT.PIC", "--clear", "--frames", "anim.gif"});
  ASSERT_EQ(cleared.exit_code, 0) << cleared.output;
  ASSERT_EQ(cleared.pictures.size(), 6u);
  EXPECT_EQ(cleared.pictures[0].draw_only, 1);
  EXPECT_EQ(cleared.pictures[0].block, Filled(640, 200, false));
  EXPECT_EQ(cleared.pictures[5].block, expected[4]);
}

TEST(PicmakeFrames, InterlacedRowsAndDamage) {
  TempDir dir;
  // 3x11 interlaced: row y lit at column y mod 3; all four passes are used.
  picture_test::GifFrame frame{0, 0, 3, 11, {}, NO_TRANSPARENT_COLOR, DISPOSAL_UNSPECIFIED, true};
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 3; ++x) frame.indexes.push_back(x == y % 3 ? 1 : 0);
  Bytes interlaced =
      picture_test::MakeGif(3, 11, {{0, 0, 0}, {255, 255, 255}, {0, 0, 0}, {0, 0, 0}}, {frame});
  WriteFile(dir / "interlaced.gif", interlaced);
  Made made = Make(dir.path(), {"OUT.PIC", "--frames", "interlaced.gif"});
  ASSERT_EQ(made.exit_code, 0) << made.output;
  ASSERT_EQ(made.pictures.size(), 1u);
  EXPECT_EQ(made.pictures[0].block, MakeBlock(3, 11, [](int x, int y) { return x == y % 3; }));

  Bytes gif = AnimatedGif();
  WriteFile(dir / "cut.gif", Bytes(gif.begin(), gif.end() - 6));
  WriteFile(dir / "OUT.PIC", "old");
  RunResult cut = RunPicmake(dir.path(), {"OUT.PIC", "--frames", "cut.gif"});
  EXPECT_EQ(cut.exit_code, 1);
  EXPECT_EQ(cut.output, "picmake: cut.gif: bad GIF: the file ends early\n");
  EXPECT_EQ(ReadFileBytes(dir / "OUT.PIC"), (Bytes{'o', 'l', 'd'}));
}

// Folders and patterns: their pictures in byte order of their names, each
// with the options in force at the folder or pattern.
TEST(PicmakeSequences, FoldersAndPatternsInNameOrder) {
  TempDir dir;
  fs::create_directories(dir / "shots" / "sub");
  fs::create_directory(dir / "empty");
  // Each picture as wide as its number, so the order shows.
  for (int n : {10, 2, 1, 3}) {
    std::string name = n == 3 ? "b.pbm" : n == 1 ? "a.gif.pbm" : std::to_string(n) + ".pbm";
    WriteFile(dir / "shots" / name, PbmOf(Filled(n, 1, true)));
  }
  WriteFile(dir / "shots" / ".hidden.pbm", PbmOf(Filled(7, 1, true)));
  WriteFile(dir / "shots" / "sub" / "4.pbm", PbmOf(Filled(4, 1, true)));
  WriteFile(dir / "shots" / "pictures.txt", "not a picture");
  WriteFile(dir / "x*.pbm", PbmOf(Filled(5, 1, true)));
  // Each file a folder or pattern passes over is named on standard error
  // with the reason, one line each; names beginning with a dot are not.
  const std::string skipped_text =
      "picmake: shots/pictures.txt: skipped: not a picture picmake reads\n";
  const std::string skipped_sub =
      "picmake: shots/sub: skipped: a folder (the folders in a folder are not read)\n";
  struct Case {
    const char* why;
    std::vector<std::string> args;
    std::vector<int> widths;
    std::string output;
  } cases[] = {
      {"a folder: its picture files by name",
       {"OUT.PIC", "-p", "1,1", "shots"},
       {10, 2, 1, 3},
       skipped_text + skipped_sub},
      {"a pattern", {"OUT.PIC", "-p", "1,1", "shots/*.pbm"}, {10, 2, 1, 3}, ""},
      {"a pattern matching other files",
       {"OUT.PIC", "-p", "1,1", "shots/*"},
       {10, 2, 1, 3, 4},
       skipped_text},
      {"a pattern naming a folder", {"OUT.PIC", "-p", "1,1", "sh?ts/su[b]"}, {4}, ""},
      {"a file whose name looks like a pattern is itself",
       {"OUT.PIC", "-p", "1,1", "x*.pbm"},
       {5},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Made made = Make(dir.path(), c.args);
    ASSERT_EQ(made.exit_code, 0) << made.output;
    EXPECT_EQ(made.output, c.output);
    ASSERT_EQ(made.pictures.size(), c.widths.size());
    for (std::size_t i = 0; i < c.widths.size(); ++i) {
      EXPECT_EQ(BlockWidth(made.pictures[i].block), c.widths[i]);
      EXPECT_EQ(made.pictures[i].x, 1);
    }
  }
  fs::create_directories(dir / "notes");
  WriteFile(dir / "notes" / "a.txt", "not a picture");
  struct Refusal {
    std::vector<std::string> args;
    std::string message;
  } refusals[] = {
      {{"OUT.PIC", "empty"}, "picmake: empty: a folder without pictures\n"},
      {{"OUT.PIC", "shots/*.png"}, "picmake: shots/*.png: no file matches the pattern\n"},
      {{"OUT.PIC", "notes"},
       "picmake: notes/a.txt: skipped: not a picture picmake reads\n"
       "picmake: notes: a folder without pictures\n"},
      {{"OUT.PIC", "notes/*"},
       "picmake: notes/a.txt: skipped: not a picture picmake reads\n"
       "picmake: notes/*: the pattern matches no picture\n"},
  };
  WriteFile(dir / "OUT.PIC", "old");
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.message);
    RunResult run = RunPicmake(dir.path(), r.args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.output, r.message);
    EXPECT_EQ(ReadFileBytes(dir / "OUT.PIC"), (Bytes{'o', 'l', 'd'}));
  }
  // OUTPUT among the pattern's files is refused as any input would be.
  RunResult self = RunPicmake(dir.path(), {"shots/a.gif.pbm", "shots/*.pbm"});
  EXPECT_EQ(self.exit_code, 2);
}

}  // namespace
}  // namespace flikka_test
