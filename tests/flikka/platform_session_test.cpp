// flikka's terminal session against terminals that answer slowly, in
// pieces, never, brokenly or with absurd sizes, and against a stop in the
// middle of the show; and flikka --probe, which shows a user what the
// terminal answered.

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "graphics_decoders.h"
#include "platform_support.h"

namespace {

using flikka_graphics_test::KittyTerminal;
using flikka_platform_test::FlikkaCommand;
using flikka_platform_test::OnePicture;
using flikka_platform_test::RunFlikka;
using flikka_platform_test::TempDir;
using flikka_platform_test::TerminalRun;
using flikka_platform_test::WriteFile;
using test_support::TerminalSize;

const std::string kProbeStart = "\x1b_Gi=31,s=1";
const std::string kProbeEnd = "\x1b[c";
const std::string kEnterScreen = "\x1b[?1049h";
const std::string kLeaveScreen = "\x1b[?1049l";
const std::string kKittyImage = "\x1b_Ga=T";
const std::string kSixelImage = "\x1bP";
const std::string kBraille = "\xe2";
const std::string kFullCell = "\xe2\xa3\xbf";  // braille with all eight dots
const std::string kKittyOk = "\x1b_Gi=31;OK\x1b\\";
const std::string kLastLine = "Buffer was cleared 0 times.";

// Types `pieces` with `gap_ms` between them, the first after `delay_ms`.
void Answer(TerminalRun& run, const std::vector<std::string>& pieces, int delay_ms, int gap_ms) {
  usleep(static_cast<useconds_t>(delay_ms) * 1000);
  for (const std::string& piece : pieces) {
    run.Type(piece);
    usleep(static_cast<useconds_t>(gap_ms) * 1000);
  }
}

// What was written after the probe request.
std::string AfterProbe(const std::string& output) {
  const std::size_t at = output.find(kProbeEnd);
  return at == std::string::npos ? "" : output.substr(at + kProbeEnd.size());
}

class SessionTest : public ::testing::Test {
 protected:
  SessionTest() {
    WriteFile(dir_ / "CGA.PIC", OnePicture(1, 0, 0, 640, 200));
    WriteFile(dir_ / "HERC.PIC", OnePicture(7, 100, 100, 200, 100));
  }
  TempDir dir_;
};

// A terminal across a slow link answers 300 ms late and in pieces over
// another 200 ms: the show waits for its device attributes and draws what
// it can show. A terminal that never answers gets braille.
TEST_F(SessionTest, SlowTerminalGetsItsBestDisplay) {
  struct Case {
    std::vector<std::string> pieces;
    std::string drawn;
    const char* why;
  };
  const Case kCases[] = {
      {{"\x1b[?6", "3;4;", "22c"}, kSixelImage, "sixel announced late, in pieces"},
      {{"\x1b_Gi=3", "1;OK\x1b\\\x1b[6;18;9t", "\x1b[?62c"}, kKittyImage, "graphics protocol"},
      {{}, kBraille, "silent: braille after the wait"},
  };
  for (const Case& c : kCases) {
    TerminalRun run(FlikkaCommand(dir_.path(), {"CGA", "/D0"}, {"FLIKKA_DISPLAY=terminal"}));
    ASSERT_TRUE(run.WaitFor(kProbeStart)) << c.why;
    Answer(run, c.pieces, 300, 100);
    ASSERT_TRUE(run.WaitFor(c.drawn + "", 10)) << c.why;
    EXPECT_TRUE(run.RunsFor(0.2)) << c.why << ": an answer ended the show";
    EXPECT_NE(AfterProbe(run.output()).find(c.drawn), std::string::npos) << c.why;
    run.Type("q");
    EXPECT_EQ(run.Finish(), 0) << c.why;
    EXPECT_TRUE(run.ModesRestored()) << c.why;
  }
}

// flikka --probe asks as a show would and says what came back and what
// FLIKKA_DISPLAY=terminal picks. (The terminal's lines end in CR LF.)
TEST_F(SessionTest, ProbeOptionTellsWhatTheTerminalAnswered) {
  struct Case {
    std::vector<std::string> pieces;
    std::vector<std::string> lines;
    const char* why;
  };
  const Case kCases[] = {
      {{kKittyOk + "\x1b[4;540;9", "00t\x1b[6;18;9t", "\x1b[?62;22c"},
       {"Graphics protocol:      answered OK", "Text area:              900 x 540 pixels",
        "Cell size:              9 x 18 pixels", "?62;22 (no sixel graphics), after ",
        "Kernel's terminal size: 100 x 30 cells, pixels not told",
        "FLIKKA_DISPLAY=terminal draws with: kitty"},
       "slow, in pieces"},
      {{},
       {"Graphics protocol:      no answer", "no answer within 1000 ms",
        "Answers as received:    none", "FLIKKA_DISPLAY=terminal draws with: braille"},
       "silent"},
  };
  for (const Case& c : kCases) {
    TerminalRun run(FlikkaCommand(dir_.path(), {"--probe"}, {}), TerminalSize{30, 100});
    ASSERT_TRUE(run.WaitFor(kProbeStart)) << c.why;
    Answer(run, c.pieces, 300, 100);
    EXPECT_EQ(run.Finish(), 0) << c.why;
    for (const std::string& line : c.lines) {
      EXPECT_NE(run.output().find(line), std::string::npos) << c.why << ": " << run.output();
    }
    EXPECT_TRUE(run.ModesRestored()) << c.why;
  }
  const auto no_terminal = RunFlikka(dir_.path(), {"--probe"}, {});
  EXPECT_EQ(no_terminal.exit_code, 1);
  EXPECT_NE(no_terminal.output.find("no controlling terminal"), std::string::npos);
}

// An answer the terminal never finishes held back every key typed after
// it: some 500 before q got through, or the next key as its final byte.
// Now its start is held only briefly after the probe; then its bytes and
// the keys after them are keys again, and the show can be ended.
TEST_F(SessionTest, UnfinishedAnswerDoesNotSwallowKeys) {
  for (const std::string unfinished : {"\x1b_Gi=31;OK", "\x1b[?62;4"}) {
    TerminalRun run(FlikkaCommand(dir_.path(), {"CGA", "/D0"}, {"FLIKKA_DISPLAY=terminal"}));
    ASSERT_TRUE(run.WaitFor(kProbeStart));
    run.Type(unfinished);
    ASSERT_TRUE(run.WaitFor(kBraille, 10)) << run.output();
    usleep(500000);
    run.Type("q");
    EXPECT_EQ(run.Finish(5), 0) << "the show did not end";
    EXPECT_NE(run.output().find(kLastLine), std::string::npos);
    EXPECT_TRUE(run.ModesRestored());
  }
}

// Sizes no display has: a text area of 999999 x 999999 pixels aborted
// with the terminal left raw, a cell of 999999 pixels hung the show, a
// kernel size of 65535 x 65535 pixels took gigabytes, and the arithmetic
// overflowed. The sizes are bounded; the picture stays a picture of at
// most 4096 x 3072 and the show ends as usual.
TEST_F(SessionTest, AbsurdTerminalSizes) {
  struct Case {
    std::string display;
    TerminalSize size;
    std::string answer;  // to the probe, if the display asks
    const char* why;
  };
  const Case kCases[] = {
      {"terminal", {24, 80}, kKittyOk + "\x1b[4;999999;999999t\x1b[?62c", "text area"},
      {"terminal", {24, 80}, kKittyOk + "\x1b[6;999999;999999t\x1b[?62c", "cell size"},
      {"sixel", {65535, 65535}, "\x1b[6;999999;999999t\x1b[?62;4c", "cells and cell size"},
      {"kitty", {24, 80, 65535, 65535}, "\x1b[?62c", "the kernel's pixels"},
      {"braille", {65535, 65535}, "", "the kernel's cells"},
  };
  for (const Case& c : kCases) {
    TerminalRun run(FlikkaCommand(dir_.path(), {"CGA", "/D0"}, {"FLIKKA_DISPLAY=" + c.display}),
                    c.size);
    if (!c.answer.empty()) {
      ASSERT_TRUE(run.WaitFor(kProbeEnd)) << c.why;
      run.Type(c.answer);
    }
    ASSERT_TRUE(run.WaitFor(kEnterScreen)) << c.why;
    EXPECT_TRUE(run.RunsFor(1)) << c.why << ": " << run.output().substr(0, 2000);
    run.Type("q");
    EXPECT_EQ(run.Finish(60), 0) << c.why;
    EXPECT_NE(run.output().find(kLastLine), std::string::npos) << c.why;
    EXPECT_TRUE(run.ModesRestored()) << c.why;
    if (run.output().find(kKittyImage) != std::string::npos) {
      KittyTerminal terminal;
      terminal.Feed(run.output().substr(0, run.output().rfind(kLeaveScreen)));
      ASSERT_FALSE(terminal.history.empty()) << c.why;
      EXPECT_LE(terminal.history.back().width, 4096) << c.why;
      EXPECT_LE(terminal.history.back().height, 3072) << c.why;
    }
  }
}

// A stop (kill -TSTP, or Ctrl-Z where the terminal still sends it) froze
// the show and left the shell prompt inside the picture. The terminal is
// now given back first (main screen, cursor, modes, images deleted), and
// set up and drawn again when the process goes on. The test's flikka leads
// a process group no shell can continue, so the stop itself is skipped by
// the kernel and the process goes on at once: both halves are seen in
// order.
TEST_F(SessionTest, StopGivesTheTerminalBackAndContinueRedraws) {
  struct Case {
    std::string display;
    std::string drawn;
    const char* why;
  };
  const Case kCases[] = {
      {"braille", kFullCell, "braille cells"},
      {"kitty", kKittyImage, "graphics protocol images"},
  };
  for (const Case& c : kCases) {
    TerminalRun run(
        FlikkaCommand(dir_.path(), {"HERC", "/D0", "/K"}, {"FLIKKA_DISPLAY=" + c.display}),
        TerminalSize{30, 100, 900, 540});
    if (c.display == "kitty") {
      ASSERT_TRUE(run.WaitFor(kProbeEnd)) << c.why;
      run.Type("\x1b[?62c");
    }
    ASSERT_TRUE(run.WaitFor(c.drawn)) << c.why;
    const std::size_t mark = run.output().size();
    run.Signal(SIGTSTP);
    ASSERT_TRUE(run.WaitFor(kEnterScreen + "", 5)) << c.why;
    ASSERT_TRUE(run.RunsFor(0.5)) << c.why;
    const std::string after = run.output().substr(mark);
    const std::size_t left = after.find(kLeaveScreen);
    ASSERT_NE(left, std::string::npos) << c.why;
    const std::size_t entered = after.find(kEnterScreen, left);
    ASSERT_NE(entered, std::string::npos) << c.why;
    EXPECT_NE(after.find(c.drawn, entered), std::string::npos) << c.why << ": not drawn again";
    if (c.display == "kitty") {
      KittyTerminal terminal;
      terminal.Feed(run.output().substr(0, mark + left));
      EXPECT_TRUE(terminal.images.empty()) << "images left while stopped";
    }
    run.Type("q");
    EXPECT_EQ(run.Finish(), 0) << c.why;
    EXPECT_TRUE(run.ModesRestored()) << c.why;
  }
}

}  // namespace
