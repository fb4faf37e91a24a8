// Keys during the show: which keys end it, which end only a wait, how long
// the waits last, and what the statistics then say.
//
// Scripted keys enter the BIOS buffer just before the N-th keyboard test.
// The engine tests the keyboard after each picture, at the end of the file,
// after each restored screen and after each 10 ms step of a wait, so with a
// virtual clock a key lands at an exact point of the show.

#include "tests/flikka/engine_support.h"

namespace flikka_test {
namespace {

constexpr std::int64_t kPool = 10 * kCgaBuffer;

struct KeyCase {
  const char* why;
  std::vector<std::string> options;
  const char* keys;
  bool whole_file_read;  // the statistics begin with the screens in the file
  int held;
  std::size_t frames;  // screens shown, restored ones included
};

// Three pictures. Without a wait the keyboard tests are 1-3 after the
// pictures and 4 at the end of the file; with /D100 each screen has ten wait
// steps before its own test: 1-10 and 11, 12-21 and 22, 23-32 and 33, then 34.
// The test at the end of the file still belongs to the first pass: a key
// there leaves the screens in the file unknown. A key due after the last
// test never arrives, and the show ends by itself.
const KeyCase kCases[] = {
    {"a key in the first pass ends the show there", {}, "1:x", false, 1, 1},
    {"so does an extended key", {}, "1:F1", false, 1, 1},
    {"a key at the end of the file is still in the first pass", {}, "4:x", false, 3, 3},
    {"a show that runs to its end has read the file whole", {}, "5:x", true, 3, 3},
    {"/D100 waits ten steps: test 34 is the end of the file", {"/D100"}, "34:x", false, 3, 3},
    {"/D100: there is no test 35", {"/D100"}, "35:x", true, 3, 3},
    {"/D4 rounds to no wait at all", {"/D4"}, "4:x", false, 3, 3},
    {"/K: q ends the show", {"/K"}, "1:q", false, 1, 1},
    {"/K: Q ends the show", {"/k"}, "1:Q", false, 1, 1},
    {"/K: ESC ends the show", {"/K"}, "1:ESC", false, 1, 1},
    {"/K: Ctrl-C ends the show", {"/K"}, "1:CTRL-C", false, 1, 1},
    {"/K: Ctrl-Break ends the show", {"/K"}, "1:CTRL-BREAK", false, 1, 1},
    {"/K: other keys let the show go on", {"/K"}, "1:a,2:ENTER,3:F1", true, 3, 3},
    // PgDn is 0 then scan code 81, the code of Q: the 0 passes, and the 81
    // is read when the next key arrives, and ends the show.
    {"/K: an extended key's scan code is judged at the next key",
     {"/K"},
     "1:PGDN,2:x",
     false,
     2,
     2},
    {"/K: a letter ends the wait at once, so the show ends before test 27",
     {"/K", "/D100"},
     "2:a,27:q",
     true,
     3,
     3},
    // F1's 0 keeps the first wait going; its scan code, read at test 32,
    // ends the third wait, and q is read at test 33.
    {"/K: an extended key ends no wait", {"/K", "/D100"}, "2:F1,32:q", false, 3, 3},
    {"/D0 /K: every screen waits for a key", {"/D0", "/K"}, "2:a,500:q", false, 2, 2},
    {"the keyboard is tested after each restored screen", {"/R2"}, "5:x", true, 3, 4},
};

TEST(ShowKeys, EndTheShowOrTheWaitAsTheyShould) {
  TempDir dir;
  WriteFile(dir / "SHOW.PIC",
            PicBytes({CgaPic(PatternBlock(16, 4, 1)), CgaPic(PatternBlock(16, 4, 2), 16),
                      CgaPic(PatternBlock(16, 4, 3), 32)}));
  for (const KeyCase& c : kCases) {
    SCOPED_TRACE(c.why);
    fs::remove_all(dir / "dump");
    fs::create_directory(dir / "dump");
    std::vector<std::string> args = c.options;
    args.push_back("SHOW.PIC");
    RunResult run =
        RunFlikka(dir.path(), args,
                  {"FLIKKA_MEMORY=" + std::to_string(kPool), std::string("FLIKKA_KEYS=") + c.keys,
                   "FLIKKA_DUMP=" + (dir / "dump").string()});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, ShowOutput(BannerOf(run), c.whole_file_read ? InFile(3) : "", c.held,
                                     kPool - c.held * kCgaBuffer, 0));
    EXPECT_EQ(ReadDumps(dir / "dump").size(), c.frames);
  }
}

}  // namespace
}  // namespace flikka_test
