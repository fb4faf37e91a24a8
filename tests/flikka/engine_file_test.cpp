// The PIC file as the engine reads it: the faults it reports, the pictures
// shown before a fault, the adapter checks, and drawn-only pictures.

#include <sys/stat.h>

#include "tests/flikka/engine_support.h"

namespace flikka_test {
namespace {

constexpr const char* kMemory = "FLIKKA_MEMORY=400000";  // paragraphs: 25000
constexpr std::int32_t kPool = 400000;

std::string FaultOutput(const RunResult& run, const std::string& message) {
  return BannerOf(run) + "\r\n" + message + "\r\n";
}

struct FaultCase {
  const char* why;
  std::vector<Pic> pics;
  Bytes trailing;  // bytes after the pictures
  const char* adapter;
  const char* message;
  std::size_t frames_before;  // screens shown (and dumped) before the stop
};

Pic Small(int seed) {
  return CgaPic(PatternBlock(24, 10, seed), 8, 4);
}

Pic WithSize(Pic pic, std::int32_t image_size) {
  pic.image_size = image_size;
  return pic;
}

Pic WithVersion(Pic pic, std::uint8_t version) {
  pic.version = version;
  return pic;
}

Pic WithMode(Pic pic, int driver, int mode) {
  pic.driver = driver;
  pic.mode = mode;
  return pic;
}

const FaultCase kFaultCases[] = {
    {"one byte after the last picture is a header cut short",
     {Small(1), Small(2)},
     {0x02},
     "FLIKKA_ADAPTER=cga",
     "Illegal size record in file",
     2},
    {"eleven bytes are still no header",
     {Small(1)},
     Bytes(11, 0),
     "FLIKKA_ADAPTER=cga",
     "Illegal size record in file",
     1},
    {"version 3 is refused although all else is sound",
     {Small(1), WithVersion(Small(2), 3)},
     {},
     "FLIKKA_ADAPTER=cga",
     "Illegal pic file version",
     1},
    {"a CGA file on Hercules stops at its first picture",
     {Small(1)},
     {},
     "FLIKKA_ADAPTER=hercules",
     "Incompatible graphics mode in file",
     0},
    {"a Hercules file on CGA",
     {HercPic(PatternBlock(16, 4, 1))},
     {},
     "FLIKKA_ADAPTER=cga",
     "Incompatible graphics mode in file",
     0},
    {"the CGA driver with another mode",
     {WithMode(Small(1), 1, 0)},
     {},
     "FLIKKA_ADAPTER=cga",
     "Incompatible graphics mode in file",
     0},
    {"a block shorter than its ImageSize",
     {Small(1), WithSize(Small(2), 200)},
     {},
     "FLIKKA_ADAPTER=cga",
     "Illegal pic size in file",
     1},
    // An ImageSize beyond the buffer would have been read past its end.
    {"ImageSize above the 16384-byte CGA buffer",
     {Small(1), WithSize(Small(2), 16385)},
     Bytes(16385, 0),
     "FLIKKA_ADAPTER=cga",
     "Illegal pic size in file",
     1},
    {"ImageSize above the 32500-byte Hercules buffer",
     {WithSize(HercPic(PatternBlock(16, 4, 1)), 32501)},
     Bytes(32501, 0),
     "FLIKKA_ADAPTER=hercules",
     "Illegal pic size in file",
     0},
    // A block that holds fewer rows than its size words say would have been
    // drawn from the bytes behind it.
    {"ImageSize too small for the rows",
     {Small(1), WithSize(Small(2), 4 + 3 * 9)},
     {},
     "FLIKKA_ADAPTER=cga",
     "Illegal pic size in file",
     1},
    {"ImageSize too small even for the size words",
     {WithSize(Small(1), 3)},
     {},
     "FLIKKA_ADAPTER=cga",
     "Illegal pic size in file",
     0},
    {"an EGA adapter",
     {Small(1)},
     {},
     "FLIKKA_ADAPTER=ega",
     "Works only for CGA and Hercules adapters",
     0},
    {"a VGA adapter",
     {Small(1)},
     {},
     "FLIKKA_ADAPTER=vga",
     "Works only for CGA and Hercules adapters",
     0},
    {"no graphics adapter at all",
     {Small(1)},
     {},
     "FLIKKA_ADAPTER=none",
     "Graphics hardware not detected",
     0},
};

TEST(PicFileFaults, StopWithTheirMessageAfterTheScreensBefore) {
  for (const FaultCase& c : kFaultCases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    Bytes file = PicBytes(c.pics);
    file.insert(file.end(), c.trailing.begin(), c.trailing.end());
    WriteFile(dir / "SHOW.PIC", file);
    fs::create_directory(dir / "dump");
    RunResult run = RunFlikka(dir.path(), {"SHOW.PIC"},
                              {kMemory, c.adapter, "FLIKKA_DUMP=" + (dir / "dump").string()});
    bool graphics_fault = std::string(c.message).starts_with("Works") ||
                          std::string(c.message).starts_with("Graphics");
    EXPECT_EQ(run.exit_code, graphics_fault ? 1 : 2);
    EXPECT_EQ(run.output, FaultOutput(run, c.message));
    EXPECT_EQ(ReadDumps(dir / "dump").size(), c.frames_before);
  }
}

TEST(PicFileFaults, AFileThatCannotBeOpened) {
  TempDir dir;
  fs::create_directory(dir / "PICS.DIR");
  struct Case {
    const char* argument;
    const char* message;
    const char* why;
  } cases[] = {
      {"MISSING", "Cannot open input file MISSING.PIC", "the extension is added first"},
      {"missing.pic", "Cannot open input file missing.pic", "the name is shown as given"},
      {"PICS.DIR", "Cannot open input file PICS.DIR", "a directory is no PIC file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    RunResult run = RunFlikka(dir.path(), {c.argument}, {kMemory});
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_EQ(run.output, FaultOutput(run, c.message));
  }
}

// A viewer needs no write access: a PIC file on a CD, a shared folder or
// marked read-only is shown like any other.
TEST(PicFileOpening, AReadOnlyFileIsShown) {
  TempDir dir;
  WriteFile(dir / "SHOW.PIC", PicBytes({Small(1)}));
  fs::permissions(dir / "SHOW.PIC",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  // As root every file may be written; run as nobody to see the permission.
  RunResult run = RunFlikka(dir.path(), {"SHOW"}, {kMemory}, /*unprivileged=*/true);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, ShowOutput(BannerOf(run), InFile(1), 1, kPool - kCgaBuffer, 0));
}

TEST(PicFileShow, AnEmptyFileShowsNothingAndEndsNormally) {
  TempDir dir;
  WriteFile(dir / "EMPTY.PIC", Bytes{});
  RunResult run = RunFlikka(dir.path(), {"EMPTY.PIC", "/R3"}, {kMemory});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, ShowOutput(BannerOf(run), InFile(0), 0, kPool, 0));
}

// Versions 0 to 2 are read alike; blocks that pass the right edge or start
// above the screen are not drawn, blocks reaching below it are cut, and
// neither is an error.
TEST(PicFileShow, EveryPictureIsDrawnOverTheScreenBefore) {
  TempDir dir;
  std::vector<Pic> pics = {
      WithVersion(CgaPic(PatternBlock(640, 200, 1)), 0),
      WithVersion(CgaPic(PatternBlock(33, 17, 2), 301, 99), 1),
      CgaPic(PatternBlock(40, 8, 3), 620, 10),    // passes the right edge
      CgaPic(PatternBlock(40, 8, 4), 10, -1),     // starts above the screen
      CgaPic(PatternBlock(40, 30, 5), 100, 185),  // cut at the bottom
      CgaPic(PatternBlock(1, 1, 0), 639, 199),
  };
  WriteFile(dir / "SHOW.PIC", PicBytes(pics));
  fs::create_directory(dir / "dump");
  RunResult run =
      RunFlikka(dir.path(), {"SHOW.PIC"}, {kMemory, "FLIKKA_DUMP=" + (dir / "dump").string()});
  EXPECT_EQ(run.exit_code, 0);
  std::vector<Frame> frames = ReadDumps(dir / "dump");
  ASSERT_EQ(frames.size(), pics.size());
  Frame expected = BlankFrame(kCgaWidth, kCgaHeight);
  for (std::size_t i = 0; i < pics.size(); ++i) {
    SCOPED_TRACE(i);
    bool drawn = i != 2 && i != 3;
    if (drawn) DrawInto(expected, pics[i]);
    EXPECT_TRUE(frames[i] == expected);
  }
}

// Drawn-only pictures change the screen the next picture is drawn over, but
// are not held, counted, dumped or waited on.
TEST(PicFileShow, DrawOnlyPicturesAreNeitherHeldNorWaitedOn) {
  TempDir dir;
  Pic background = CgaPic(PatternBlock(640, 200, 1));
  background.draw_only = 1;
  Pic first = CgaPic(PatternBlock(64, 40, 2), 64, 40);
  Pic overlay = CgaPic(PatternBlock(100, 20, 3), 300, 150);
  overlay.draw_only = 0xFF;  // any value but 0
  Pic second = CgaPic(PatternBlock(64, 40, 4), 400, 20);
  WriteFile(dir / "SHOW.PIC", PicBytes({background, first, overlay, second}));

  // Keyboard tests with 10 wait steps per shown screen: 1 after the
  // background, 2-11 waiting and 12 after the first screen, 13 after the
  // overlay, 14-23 and 24 for the second, 25 at the end of the file, still
  // in the first pass. There is no test 26.
  struct Case {
    const char* keys;
    std::string line2;
    int held;
  } cases[] = {
      {"FLIKKA_KEYS=25:x", "", 2},
      {"FLIKKA_KEYS=26:x", InFile(2), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    fs::remove_all(dir / "dump");
    fs::create_directory(dir / "dump");
    RunResult run = RunFlikka(dir.path(), {"SHOW.PIC", "/D100"},
                              {kMemory, c.keys, "FLIKKA_DUMP=" + (dir / "dump").string()});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output,
              ShowOutput(BannerOf(run), c.line2, c.held, kPool - c.held * kCgaBuffer, 0));
    std::vector<Frame> frames = ReadDumps(dir / "dump");
    ASSERT_EQ(frames.size(), 2u);
    Frame expected = BlankFrame(kCgaWidth, kCgaHeight);
    DrawInto(expected, background);
    DrawInto(expected, first);
    EXPECT_TRUE(frames[0] == expected);
    DrawInto(expected, overlay);
    DrawInto(expected, second);
    EXPECT_TRUE(frames[1] == expected);
  }
}

}  // namespace
}  // namespace flikka_test
