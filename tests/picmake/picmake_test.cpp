// picmake: the PIC bytes it writes, the images it refuses, its command line,
// and files it makes played by flikka.

#include <algorithm>

#include "tests/flikka/engine_support.h"

namespace flikka_test {
namespace {

using test_support::Listing;

// Runs the picmake binary in `dir` with `args`. The result carries the exit code and the text the
// program printed, which the tests compare exactly.
RunResult RunPicmake(const fs::path& dir, const std::vector<std::string>& args) {
  return RunProgram(PICMAKE_BIN, dir, args);
}

// A raw PBM whose rows are those of `block` (size words skipped), with the
// pad bits at the row ends set, which PBM leaves undefined.
Bytes RawPbm(const Bytes& block) {
  // The first two bytes of the block hold the width minus one, low byte first, and the next two
  // hold the height minus one. For example, bytes 0x09 0x00 give a width of 10. The rows follow
  // from byte 4, each (width + 7) / 8 bytes long.
  int width = (block[0] | (block[1] << 8)) + 1;
  int height = (block[2] | (block[3] << 8)) + 1;
  std::string head =
      "P4\n# made by a test\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
  Bytes pbm(head.begin(), head.end());
  int row_bytes = (width + 7) / 8;
  for (int y = 0; y < height; ++y) {
    for (int b = 0; b < row_bytes; ++b) {
      std::uint8_t byte = block[4 + static_cast<std::size_t>(y) * row_bytes + b];
      // With a width of 10, width % 8 is 2 and 0xFF >> 2 is 0x3F. That sets the six bits after the
      // two real pixels of the last byte and leaves those two pixels as the block has them.
      if (b == row_bytes - 1 && width % 8 != 0)
        byte |= static_cast<std::uint8_t>(0xFF >> (width % 8));
      pbm.push_back(byte);
    }
  }
  return pbm;
}

TEST(PicmakeOutput, HeadersAndBlocksAreWrittenByteForByte) {
  TempDir dir;
  // Plain PBM with comments and pixels run together.
  WriteFile(dir / "a.pbm", "P1\n# three by two\n3 2\n1 0 1\n010\n");
  Bytes b_block = PatternBlock(10, 3, 7);
  WriteFile(dir / "b.pbm", RawPbm(b_block));
  Bytes a_block = MakeBlock(3, 2, [](int x, int y) { return y == 0 ? x != 1 : x == 1; });

  struct Case {
    const char* why;
    std::vector<std::string> args;
    std::vector<Pic> expected;
  };
  // Builds the Pic expected for one image. The adapter picks the header maker, then the draw-only
  // flag and version are set on the result.
  auto pic = [](const Bytes& block, int x, int y, std::uint8_t draw_only, bool hercules,
                std::uint8_t version) {
    Pic p = hercules ? HercPic(block, x, y) : CgaPic(block, x, y);
    p.draw_only = draw_only;
    p.version = version;
    return p;
  };
  // Options stay in force for every later image until changed. In the second case, -d covers both
  // b.pbm, --shown switches back for the last a.pbm, and the position carries over to it. The
  // adapter alone applies to the whole file, even when it comes after the images.
  std::vector<Case> cases = {
      {"CGA at 0,0, version 2 by default", {"OUT.PIC", "a.pbm"}, {pic(a_block, 0, 0, 0, false, 2)}},
      {"picture options hold for every image after them",
       {"OUT.PIC", "a.pbm", "-d", "--position=630,197", "b.pbm", "b.pbm", "--shown", "a.pbm"},
       {pic(a_block, 0, 0, 0, false, 2), pic(b_block, 630, 197, 1, false, 2),
        pic(b_block, 630, 197, 1, false, 2), pic(a_block, 630, 197, 0, false, 2)}},
      {"the adapter anywhere, for the whole file",
       {"-p", "710,345", "-V0", "OUT.PIC", "b.pbm", "--adapter", "hercules"},
       {pic(b_block, 710, 345, 0, true, 0)}},
      {"the version is a picture option",
       {"OUT.PIC", "-V0", "a.pbm", "-V1", "a.pbm", "a.pbm", "--pic-version=2", "a.pbm"},
       {pic(a_block, 0, 0, 0, false, 0), pic(a_block, 0, 0, 0, false, 1),
        pic(a_block, 0, 0, 0, false, 1), pic(a_block, 0, 0, 0, false, 2)}},
      {"-- ends the options",
       {"-a", "hercules", "--", "OUT.PIC", "a.pbm"},
       {pic(a_block, 0, 0, 0, true, 2)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Removing the file first means a run that writes nothing cannot pass on the previous case's
    // output.
    fs::remove(dir / "OUT.PIC");
    RunResult run = RunPicmake(dir.path(), c.args);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    // A successful run prints nothing at all.
    EXPECT_EQ(run.output, "");
    // The whole file must equal the bytes of the expected pictures in order, headers included.
    EXPECT_EQ(ReadFileBytes(dir / "OUT.PIC"), PicBytes(c.expected));
  }
}

// Whatever goes wrong, an existing OUTPUT keeps its bytes and nothing else
// is left in the folder.
TEST(PicmakeRefusals, ABadImageLeavesOutputAsItWas) {
  TempDir dir;
  // 641 pixels is one more than the 640 a CGA screen is wide.
  WriteFile(dir / "wide.pbm", "P1 641 1 " + std::string(641, '0'));
  // Placed at 631, the 10-pixel width reaches 641 and is refused. At 630,190 it ends exactly on
  // 640,200 and is taken, as the last check below shows.
  WriteFile(dir / "small.pbm", "P1 10 10 " + std::string(100, '1'));
  // Too big for CGA, but exactly the Hercules screen, so it is taken once -a hercules is given
  // below.
  WriteFile(dir / "herc.pbm", "P1 720 348 " + std::string(720 * 348, '0'));
  // One row taller than the 348 of a Hercules screen.
  WriteFile(dir / "tall.pbm", "P1 1 349 " + std::string(349, '0'));
  WriteFile(dir / "text.pbm", "a text, not a picture");
  // A 16x2 P4 needs 2 bytes a row, 4 in all, but only 3 follow the header.
  WriteFile(dir / "short.pbm", "P4 16 2\n\x01\x02\x03");
  WriteFile(dir / "digit.pbm", "P1 2 1 1 2");
  WriteFile(dir / "empty.pbm", "P4 0 5\n");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"OUT.PIC", "wide.pbm"},
       "picmake: wide.pbm: the image of 641x1 pixels at 0,0 does not fit the CGA screen of "
       "640x200 pixels (--fit scales it to fill the screen)\n"},
      {{"OUT.PIC", "-p", "631,0", "small.pbm"},
       "picmake: small.pbm: the image of 10x10 pixels at 631,0 does not fit the CGA screen of "
       "640x200 pixels (--fit scales it to fill the screen)\n"},
      {{"OUT.PIC", "-p", "0,-1", "small.pbm"},
       "picmake: small.pbm: the image of 10x10 pixels at 0,-1 does not fit the CGA screen of "
       "640x200 pixels (--fit scales it to fill the screen)\n"},
      {{"OUT.PIC", "herc.pbm"},
       "picmake: herc.pbm: the image of 720x348 pixels at 0,0 does not fit the CGA screen of "
       "640x200 pixels (--fit scales it to fill the screen)\n"},
      {{"-a", "hercules", "OUT.PIC", "tall.pbm"},
       "picmake: tall.pbm: the image of 1x349 pixels at 0,0 does not fit the Hercules screen of "
       "720x348 pixels (--fit scales it to fill the screen)\n"},
      {{"OUT.PIC", "small.pbm", "text.pbm"},
       "picmake: text.pbm: not a picture picmake reads (PNG, JPEG, GIF, BMP, TIFF, WebP, SVG, "
       "netpbm P1-P7 or PIC)\n"},
      {{"OUT.PIC", "short.pbm"}, "picmake: short.pbm: the image data ends early\n"},
      {{"OUT.PIC", "digit.pbm"}, "picmake: digit.pbm: a plain PBM pixel must be 0 or 1\n"},
      {{"OUT.PIC", "empty.pbm"}, "picmake: empty.pbm: the image has no pixels\n"},
      {{"OUT.PIC", "small.pbm", "none.pbm"}, "picmake: none.pbm: No such file or directory\n"},
      {{"no/such/dir/OUT.PIC", "small.pbm"},
       "picmake: no/such/dir/OUT.PIC: cannot create a file beside it: No such file or "
       "directory\n"},
  };
  // Every refused run must leave these bytes in place. The successful runs come after the loop, so
  // they cannot disturb the cases.
  WriteFile(dir / "OUT.PIC", "the old show");
  // Taken with OUT.PIC and all inputs present. An equal listing later means no file was added or
  // removed.
  std::vector<std::string> before = Listing(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    RunResult run = RunPicmake(dir.path(), c.args);
    // Faults in images and files exit with 1, while command-line faults exit with 2.
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.output, c.message);
    EXPECT_EQ(ReadFileBytes(dir / "OUT.PIC"),
              Bytes({'t', 'h', 'e', ' ', 'o', 'l', 'd', ' ', 's', 'h', 'o', 'w'}));
    EXPECT_EQ(Listing(dir.path()), before);
  }
  // The largest images that fit are taken.
  EXPECT_EQ(RunPicmake(dir.path(), {"-a", "hercules", "OUT.PIC", "herc.pbm"}).exit_code, 0);
  // The same adapter again, as each line of --list names it.
  EXPECT_EQ(
      RunPicmake(dir.path(), {"-ahercules", "OUT.PIC", "herc.pbm", "-a", "hercules"}).exit_code, 0);
  // 630 + 10 = 640 and 190 + 10 = 200, so an image touching the right and bottom edges still fits.
  EXPECT_EQ(RunPicmake(dir.path(), {"OUT.PIC", "-p", "630,190", "small.pbm"}).exit_code, 0);
}

TEST(PicmakeCommandLine, FaultsExitWithTwoAndAHint) {
  TempDir dir;
  // A valid 1x1 image, so every failure below comes from the command line alone.
  WriteFile(dir / "a.pbm", "P1 1 1 1");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "missing OUTPUT file"},
      {{"OUT.PIC"}, "missing IMAGE file after 'OUT.PIC'"},
      {{"-x", "OUT.PIC", "a.pbm"}, "unknown option '-x'"},
      {{"--draw-only=1", "OUT.PIC", "a.pbm"}, "unknown option '--draw-only=1'"},
      {{"-a", "ega", "OUT.PIC", "a.pbm"}, "unknown adapter 'ega' (cga or hercules)"},
      {{"-a", "cga", "OUT.PIC", "a.pbm", "--adapter=hercules"},
       "a second adapter 'hercules' after 'cga' (one file has one adapter)"},
      {{"OUT.PIC", "a.pbm", "-a"}, "option '-a' needs a value"},
      {{"-V3", "OUT.PIC", "a.pbm"}, "bad PIC version '3' (0, 1 or 2)"},
      {{"-p", "5", "OUT.PIC", "a.pbm"}, "bad position '5' (X,Y)"},
      {{"-p", "5,x", "OUT.PIC", "a.pbm"}, "bad position '5,x' (X,Y)"},
      {{"OUT.PIC", "a.pbm", "-d"}, "option '-d' is not followed by an IMAGE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    RunResult run = RunPicmake(dir.path(), c.args);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.output, std::string("picmake: ") + c.message +
                              "\nTry 'picmake --help' for more information.\n");
    // A command-line fault is caught before any output is written.
    EXPECT_FALSE(fs::exists(dir / "OUT.PIC"));
  }
  // --help wins even after an OUTPUT has been named: it exits with 0 and writes nothing, as the
  // final check confirms.
  RunResult help = RunPicmake(dir.path(), {"OUT.PIC", "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_TRUE(help.output.starts_with("Usage: picmake [OPTION]... OUTPUT IMAGE...\n"));
  RunResult version = RunPicmake(dir.path(), {"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_TRUE(version.output.starts_with("picmake "));
  EXPECT_FALSE(fs::exists(dir / "OUT.PIC"));
}

// A file from picmake plays in flikka: each dumped screen shows the images
// where they were placed, black PBM pixels lit.
TEST(PicmakeShow, FlikkaShowsTheImagesWherePlaced) {
  // 720x348 fills the whole Hercules screen.
  TempDir dir;
  Bytes frame_block = PatternBlock(720, 348, 1);
  Bytes chart_block = PatternBlock(123, 45, 2);
  WriteFile(dir / "frame.pbm", RawPbm(frame_block));
  WriteFile(dir / "chart.pbm", RawPbm(chart_block));
  // The chart is 123x45 placed at 597,303, so it ends at 720,348, the screen's bottom-right
  // corner. The draw-only frame is followed by two shown charts.
  RunResult made = RunPicmake(dir.path(), {"-a", "hercules", "SHOW.PIC", "-d", "frame.pbm", "-s",
                                           "-p", "597,303", "chart.pbm", "-p", "0,0", "chart.pbm"});
  ASSERT_EQ(made.exit_code, 0) << made.output;
  fs::create_directory(dir / "dump");
  // FLIKKA_DUMP names the folder where flikka writes each screen it shows. The show is named
  // without its .PIC ending.
  RunResult run = RunFlikka(dir.path(), {"SHOW"}, {"FLIKKA_DUMP=" + (dir / "dump").string()});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  std::vector<Frame> frames = ReadDumps(dir / "dump");
  // Three pictures give two screens. The draw-only frame makes no screen of its own but is on the
  // first one, with the first chart drawn over it.
  ASSERT_EQ(frames.size(), 2u);
  Frame expected = BlankFrame(kHercWidth, kHercHeight);
  DrawInto(expected, HercPic(frame_block));
  DrawInto(expected, HercPic(chart_block, 597, 303));
  EXPECT_TRUE(frames[0] == expected);
  // The second chart is drawn into the same expected frame, so the second screen still holds the
  // frame and the first chart.
  DrawInto(expected, HercPic(chart_block));
  EXPECT_TRUE(frames[1] == expected);
}

}  // namespace
}  // namespace flikka_test
