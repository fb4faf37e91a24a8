// Held screens: replays from memory, clearings by free memory and by the
// 74 slots, re-reading the file, and the error stop when no buffer fits.

#include "tests/flikka/engine_support.h"

namespace flikka_test {
namespace {

// Hercules buffers of 32500 bytes take 32512 from the pool, which hands out
// whole 16-byte paragraphs.
constexpr std::int32_t kHercTaken = 32512;

// "Runtime error NNN at SSSS:OOOO." with upper-case hexadecimal digits.
bool IsErrorLine(const std::string& line, const std::string& number) {
  const std::string head = "Runtime error " + number + " at ";
  if (line.size() != head.size() + 10 || !line.starts_with(head) || !line.ends_with(".")) {
    return false;
  }
  for (std::size_t i = head.size(); i < head.size() + 9; ++i) {
    bool colon = i == head.size() + 4;
    bool hex = (line[i] >= '0' && line[i] <= '9') || (line[i] >= 'A' && line[i] <= 'F');
    if (colon ? line[i] != ':' : !hex) return false;
  }
  return true;
}

std::string MemorySetting(std::int64_t bytes) {
  return "FLIKKA_MEMORY=" + std::to_string(bytes);
}

struct Show {
  std::vector<Pic> pics;
  int width;
  int height;
};

// Full screens, then smaller pictures drawn over them: every scan line,
// odd and even, changes from one screen to the next.
Show CgaShow() {
  return {{CgaPic(PatternBlock(640, 200, 1)), CgaPic(PatternBlock(200, 101, 2), 33, 51),
           CgaPic(PatternBlock(640, 200, 3)), CgaPic(PatternBlock(17, 3, 4), 600, 197)},
          kCgaWidth,
          kCgaHeight};
}

Show HerculesShow() {
  return {{HercPic(PatternBlock(720, 348, 1)), HercPic(PatternBlock(200, 101, 2), 33, 51),
           HercPic(PatternBlock(17, 3, 4), 700, 345)},
          kHercWidth,
          kHercHeight};
}

// The screens after each picture of the show, drawn `passes` times in a row.
std::vector<Frame> ExpectedFrames(const Show& show, int passes) {
  std::vector<Frame> frames;
  Frame screen = BlankFrame(show.width, show.height);
  for (int pass = 0; pass < passes; ++pass) {
    for (const Pic& pic : show.pics) {
      DrawInto(screen, pic);
      frames.push_back(screen);
    }
  }
  return frames;
}

void ExpectFrames(const std::vector<Frame>& actual, const std::vector<Frame>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_TRUE(actual[i] == expected[i]) << "frame " << i + 1;
  }
}

// /R3 with every screen held: one reading pass, then two replays of the
// raw screen copies. The CGA copy takes both interleaved banks; with only
// the first 8000 bytes every replayed screen kept the odd scan lines of
// the screen before it.
TEST(HeldScreens, ReplaysRestoreEveryScanLine) {
  struct Case {
    const char* why;
    Show show;
    std::int32_t taken;
  } cases[] = {
      {"CGA, two banks of 8 KB", CgaShow(), kCgaBuffer},
      {"Hercules, four banks", HerculesShow(), kHercTaken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    WriteFile(dir / "SHOW.PIC", PicBytes(c.show.pics));
    fs::create_directory(dir / "dump");
    const std::int64_t pool = 20 * kHercTaken;
    RunResult run = RunFlikka(dir.path(), {"/r3", "SHOW.PIC"},
                              {MemorySetting(pool), "FLIKKA_DUMP=" + (dir / "dump").string()});
    EXPECT_EQ(run.exit_code, 0);
    int screens = static_cast<int>(c.show.pics.size());
    EXPECT_EQ(run.output,
              ShowOutput(BannerOf(run), InFile(screens), screens, pool - screens * c.taken, 0));
    // The file is gone after the first pass: replays never read it.
    ExpectFrames(ReadDumps(dir / "dump"), ExpectedFrames(c.show, 3));
  }
}

// Too little memory for all four screens: the buffers are released at the
// third picture of each pass, and every showing reads the file again,
// drawing over the last screen of the one before.
TEST(HeldScreens, AClearingMakesEveryShowingReadTheFile) {
  TempDir dir;
  Show show = CgaShow();
  WriteFile(dir / "SHOW.PIC", PicBytes(show.pics));
  fs::create_directory(dir / "dump");
  // Two buffers and 8000 bytes: each clearing finds 8000 bytes free.
  const std::int64_t pool = 2 * kCgaBuffer + 8000;
  RunResult run = RunFlikka(dir.path(), {"SHOW.PIC", "/R2"},
                            {MemorySetting(pool), "FLIKKA_DUMP=" + (dir / "dump").string()});
  EXPECT_EQ(run.exit_code, 0);
  // Pass 1 clears at picture 3; pass 2 at pictures 1 and 3.
  EXPECT_EQ(run.output, ShowOutput(BannerOf(run), InFile(4), 2, 8000, 3));
  ExpectFrames(ReadDumps(dir / "dump"), ExpectedFrames(show, 2));
}

// The statistics name the most screens held at a clearing and the free
// block at the last clearing, not the figures at the end.
TEST(HeldScreens, StatisticsComeFromTheClearings) {
  TempDir dir;
  // Room for three buffers: three screens, then a drawn-only picture, which
  // needs a buffer for a moment too and so clears them, then two more.
  std::vector<Pic> pics;
  for (int i = 0; i < 3; ++i) pics.push_back(CgaPic(PatternBlock(64, 8, i), 0, 8 * i));
  Pic overlay = CgaPic(PatternBlock(64, 8, 9), 100, 100);
  overlay.draw_only = 1;
  pics.push_back(overlay);
  for (int i = 3; i < 5; ++i) pics.push_back(CgaPic(PatternBlock(64, 8, i), 0, 8 * i));
  WriteFile(dir / "SHOW.PIC", PicBytes(pics));
  const std::int64_t pool = 3 * kCgaBuffer + 4096;
  RunResult run = RunFlikka(dir.path(), {"SHOW.PIC"}, {MemorySetting(pool)});
  EXPECT_EQ(run.exit_code, 0);
  // Cleared once with 3 held and 4096 free; 2 held at the end.
  EXPECT_EQ(run.output, ShowOutput(BannerOf(run), InFile(5), 3, 4096, 1));
}

// The slot table holds 74 screens whatever the memory: the 75th clears it.
// Without FLIKKA_MEMORY the pool has 2,500,000 bytes (156,250 whole
// paragraphs); one CGA screen held takes 16384 of them.
TEST(HeldScreens, WithoutASettingThePoolHoldsTwoAndAHalfMillionBytes) {
  TempDir dir;
  WriteFile(dir / "SHOW.PIC", PicBytes({CgaPic(PatternBlock(64, 8, 1))}));
  RunResult run = RunFlikka(dir.path(), {"SHOW.PIC"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, ShowOutput(BannerOf(run), InFile(1), 1, 2483616, 0));
}

TEST(HeldScreens, TheSeventyFifthScreenClearsTheSlots) {
  TempDir dir;
  std::vector<Pic> pics;
  for (int i = 0; i < 75; ++i) pics.push_back(CgaPic(PatternBlock(8, 2, i), 8 * (i % 80), 2 * i));
  WriteFile(dir / "SHOW.PIC", PicBytes(pics));
  fs::create_directory(dir / "dump");
  const std::int64_t pool = 80 * kCgaBuffer;
  RunResult run = RunFlikka(dir.path(), {"SHOW.PIC"},
                            {MemorySetting(pool), "FLIKKA_DUMP=" + (dir / "dump").string()});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, ShowOutput(BannerOf(run), InFile(75), 74, pool - 74 * kCgaBuffer, 1));
  EXPECT_EQ(ReadDumps(dir / "dump").size(), 75u);
}

// Not even one buffer: the error stop 203 after the banner, the screen
// never shown.
TEST(HeldScreens, NoRoomForOneBufferIsTheErrorStop203) {
  struct Case {
    const char* why;
    std::int64_t memory;
    const char* adapter;
    int exit_code;
  } cases[] = {
      {"one byte short of a CGA buffer", kCgaBuffer - 1, "FLIKKA_ADAPTER=cga", 203},
      {"exactly one CGA buffer", kCgaBuffer, "FLIKKA_ADAPTER=cga", 0},
      {"32500 bytes round down below one Hercules buffer", 32500, "FLIKKA_ADAPTER=hercules", 203},
      {"one Hercules buffer in whole paragraphs", kHercTaken, "FLIKKA_ADAPTER=hercules", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    Pic pic = CgaPic(PatternBlock(16, 4, 1));
    if (std::string(c.adapter).ends_with("hercules")) pic = HercPic(PatternBlock(16, 4, 1));
    WriteFile(dir / "SHOW.PIC", PicBytes({pic}));
    fs::create_directory(dir / "dump");
    RunResult run =
        RunFlikka(dir.path(), {"SHOW.PIC"},
                  {MemorySetting(c.memory), c.adapter, "FLIKKA_DUMP=" + (dir / "dump").string()});
    EXPECT_EQ(run.exit_code, c.exit_code);
    if (c.exit_code == 203) {
      std::vector<std::string> lines = Lines(run.output);
      ASSERT_EQ(lines.size(), 2u) << run.output;
      EXPECT_TRUE(lines[0].starts_with("FLIKKA 1.1  --  "));
      EXPECT_TRUE(IsErrorLine(lines[1], "203")) << lines[1];
      EXPECT_TRUE(ReadDumps(dir / "dump").empty());
    } else {
      EXPECT_EQ(run.output, ShowOutput(BannerOf(run), InFile(1), 1, 0, 0));
    }
  }
}

// /R0 reads the file without end once a clearing happened; only a key ends
// it. Each pass of two screens has three keyboard tests, and from the second
// pass on each picture clears the one buffer held.
TEST(EndlessShow, WithClearingsOnlyAKeyEndsIt) {
  TempDir dir;
  WriteFile(dir / "SHOW.PIC",
            PicBytes({CgaPic(PatternBlock(16, 4, 1)), CgaPic(PatternBlock(16, 4, 2), 16)}));
  const std::int64_t pool = kCgaBuffer + 8000;
  // Test 50 is the second picture of pass 17: 1 + 15 * 2 + 2 clearings.
  RunResult run =
      RunFlikka(dir.path(), {"SHOW.PIC", "/R0"}, {MemorySetting(pool), "FLIKKA_KEYS=50:ESC"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, ShowOutput(BannerOf(run), InFile(2), 1, 8000, 33));
}

// /R0 with every screen held: the pass count starts at 1 and wraps from
// 65535 to 0, so 65535 replays follow and the show then ends by itself.
TEST(EndlessShow, HeldInMemoryItEndsWhenTheCountWraps) {
  TempDir dir;
  WriteFile(dir / "SHOW.PIC", PicBytes({CgaPic(PatternBlock(16, 4, 1))}));
  const std::int64_t pool = 4 * kCgaBuffer;
  RunResult run = RunFlikka(dir.path(), {"SHOW.PIC", "/R0"}, {MemorySetting(pool)});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, ShowOutput(BannerOf(run), InFile(1), 1, pool - kCgaBuffer, 0));
}

}  // namespace
}  // namespace flikka_test
