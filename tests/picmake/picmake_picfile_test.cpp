// PIC files as IMAGEs: their pictures go into the show as they are, byte for
// byte, after and before pictures made from images; damaged ones and those
// for the other adapter are refused, leaving OUTPUT as it was.

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <string>

#include "tests/flikka/engine_support.h"
#include "tests/picmake/picmake_run.h"
#include "tests/picmake/picture_support.h"

namespace flikka_test {
namespace {

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A map plotted by zmtool, then a PNG drawn over it: flikka shows the map as
// plotted, then the PNG on top of it.
TEST(PicmakePicFiles, MapSlideThenPicture) {
  TempDir dir;
  WriteFile(dir / "coast.txt", std::string("10 -60\r\n40 0\r\n10 60\r\n-20 100\r\n"));
  RunResult plot =
      RunProgram(ZMTOOL_BIN, dir.path(), {"plot", "coast.txt", "--grid", "30", "-o", "MAP.PIC"});
  ASSERT_EQ(plot.exit_code, 0) << plot.output;
  const Bytes map = ReadFileBytes(dir / "MAP.PIC");

  auto lit = [](int x, int y) { return (x / 4 + y / 3) % 2 == 0; };
  picture_test::PngPicture png;
  png.width = 40;
  png.height = 18;
  png.samples = [&lit](int x, int y) { return std::vector<unsigned>{lit(x, y) ? 255u : 0u}; };
  WriteFile(dir / "mark.png", picture_test::MakePng(png));

  RunResult run = RunPicmake(dir.path(), {"SHOW.PIC", "MAP.PIC", "-p", "100,50", "mark.png"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output, "");
  const Bytes mark = MakeBlock(40, 18, lit);
  EXPECT_EQ(ReadFileBytes(dir / "SHOW.PIC"), Concat(map, PicBytes({CgaPic(mark, 100, 50)})));

  fs::create_directory(dir / "dump");
  RunResult show = RunFlikka(dir.path(), {"SHOW.PIC"},
                             {"FLIKKA_DUMP=" + (dir / "dump").string(), "FLIKKA_KEYS="});
  EXPECT_EQ(show.exit_code, 0) << show.output;
  const std::vector<Frame> frames = ReadDumps(dir / "dump");
  ASSERT_EQ(frames.size(), 2u);
  Frame expected = BlankFrame(kCgaWidth, kCgaHeight);
  const std::vector<Pic> map_pictures = SplitPic(map);
  ASSERT_EQ(map_pictures.size(), 1u);
  DrawInto(expected, map_pictures[0]);
  EXPECT_NE(std::count(expected.pixels.begin(), expected.pixels.end(), 1), 0) << "a blank map";
  EXPECT_TRUE(frames[0] == expected) << "the map as plotted";
  DrawInto(expected, CgaPic(mark, 100, 50));
  EXPECT_TRUE(frames[1] == expected) << "the picture over the map";
}

// A PIC file of several pictures (draw-only ones, other versions and
// places, and details picmake would not make: a draw-only flag of 5, bytes
// after the rows) is copied byte for byte, whatever picture options are in
// force; --clear alone adds its blank screen, and only before a first
// picture that leaves part of the screen uncovered.
TEST(PicmakePicFiles, PicturesAreCopiedAsTheyAre) {
  TempDir dir;
  WriteFile(dir / "small.pbm", std::string("P1\n3 2\n1 0 1\n0 1 1\n"));
  RunResult made = RunPicmake(dir.path(), {"MADE.PIC", "-d", "-p", "10,20", "small.pbm", "-s", "-V",
                                           "0", "-p", "600,190", "small.pbm"});
  ASSERT_EQ(made.exit_code, 0) << made.output;
  Pic odd = CgaPic(Concat(PatternBlock(17, 5, 1), {0xAA, 0x55}), 3, 4);
  odd.draw_only = 5;
  odd.version = 1;
  const Bytes pic =
      Concat(ReadFileBytes(dir / "MADE.PIC"), PicBytes({odd, CgaPic(PatternBlock(8, 1, 2))}));
  WriteFile(dir / "A.PIC", pic);
  const Bytes full = PicBytes({CgaPic(PatternBlock(kCgaWidth, kCgaHeight, 3))});
  WriteFile(dir / "FULL.PIC", full);
  Pic blank = CgaPic(MakeBlock(kCgaWidth, kCgaHeight, [](int, int) { return true; }));
  blank.draw_only = 1;
  blank.version = 1;
  Pic unlit = CgaPic(MakeBlock(kCgaWidth, kCgaHeight, [](int, int) { return false; }));
  unlit.draw_only = 1;

  struct Case {
    const char* why;
    std::vector<std::string> args;
    Bytes expected;
    const char* warning;
  } cases[] = {
      {"alone", {"A.PIC"}, pic, ""},
      {"options that do not apply",
       {"-p", "5,5", "-d", "--invert", "--fit", "--threshold=90", "A.PIC"},
       pic,
       "picmake: A.PIC: a PIC file, whose pictures are taken as they are: --position, "
       "--draw-only, --threshold, --invert, --fit do not apply to them\n"},
      {"a blank screen first",
       {"--clear", "--background=lit", "-V1", "A.PIC"},
       Concat(PicBytes({blank}), pic),
       "picmake: A.PIC: a PIC file, whose pictures are taken as they are: --pic-version does "
       "not apply to them\n"},
      {"none before a whole screen",
       {"--clear", "FULL.PIC", "A.PIC"},
       Concat(full, Concat(PicBytes({unlit}), pic)),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<std::string> args{"OUT.PIC"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult run = RunPicmake(dir.path(), args);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(run.output, c.warning);
    EXPECT_EQ(ReadFileBytes(dir / "OUT.PIC"), c.expected);
  }
}

// A damaged PIC file, or one for the other adapter, is refused with the
// damage named; OUTPUT is left as it was.
TEST(PicmakePicFiles, DamagedAndOtherAdapterFilesAreRefused) {
  TempDir dir;
  const Pic cga = CgaPic(PatternBlock(16, 2, 1));  // 12 + 8 bytes
  const Pic herc = HercPic(PatternBlock(16, 2, 2));
  Pic version3 = cga;
  version3.version = 3;
  const Bytes two = PicBytes({cga, cga});
  struct Case {
    const char* name;
    Bytes bytes;
    std::vector<std::string> options;
    const char* message;
  } cases[] = {
      {"H.PIC",
       PicBytes({herc}),
       {},
       "H.PIC: a PIC file for Hercules, and OUTPUT is for CGA (--adapter=hercules makes a "
       "Hercules file)"},
      {"C.PIC",
       PicBytes({cga}),
       {"-a", "hercules"},
       "C.PIC: a PIC file for CGA, and OUTPUT is for Hercules (--adapter=cga makes a CGA file)"},
      {"TRAIL.PIC",
       Concat(two, {'x', 'y', 'z'}),
       {},
       "TRAIL.PIC: picture 3 (at byte 40): the file ends inside its header, 3 of 12 bytes"},
      {"CUT.PIC",
       Bytes(two.begin(), two.end() - 3),
       {},
       "CUT.PIC: picture 2 (at byte 20): the file ends inside its block, 5 of 8 bytes"},
      {"V3.PIC",
       PicBytes({version3}),
       {},
       "V3.PIC: picture 1 (at byte 0): format version 3 (0 to 2 are known)"},
      {"MIXED.PIC",
       PicBytes({cga, herc}),
       {},
       "MIXED.PIC: picture 2 (at byte 20): made for Hercules in a file for CGA"},
  };
  const Bytes old = PicBytes({cga});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / c.name, c.bytes);
    WriteFile(dir / "OUT.PIC", old);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"OUT.PIC", c.name});
    RunResult run = RunPicmake(dir.path(), args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.output, "picmake: " + std::string(c.message) + "\n");
    EXPECT_EQ(ReadFileBytes(dir / "OUT.PIC"), old);
  }
}

// A folder gives its PIC files with its pictures, and passes over OUTPUT in
// it, so the same command line can be run again.
TEST(PicmakePicFiles, FoldersGivePicFilesButNotOutput) {
  TempDir dir;
  fs::create_directory(dir / "shots");
  WriteFile(dir / "shots" / "1.pbm", std::string("P1\n2 1\n1 0\n"));
  const Bytes second = PicBytes({CgaPic(PatternBlock(9, 3, 1), 5, 6)});
  WriteFile(dir / "shots" / "2.PIC", second);
  const Bytes expected =
      Concat(PicBytes({CgaPic(MakeBlock(2, 1, [](int x, int) { return x == 0; }))}), second);
  for (int run_number = 1; run_number <= 2; ++run_number) {
    SCOPED_TRACE("run " + std::to_string(run_number));
    RunResult run = RunPicmake(dir.path(), {"shots/OUT.PIC", "shots"});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(ReadFileBytes(dir / "shots" / "OUT.PIC"), expected);
  }
  fs::remove(dir / "shots" / "1.pbm");
  fs::remove(dir / "shots" / "2.PIC");
  RunResult run = RunPicmake(dir.path(), {"shots/OUT.PIC", "shots"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "picmake: shots: holds no picture but OUTPUT\n");
}

}  // namespace
}  // namespace flikka_test
