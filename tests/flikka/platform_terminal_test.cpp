// flikka on a (pseudo) terminal: the screen is drawn there, keys are read
// from it, and the terminal is left as it was found however flikka ends.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform_support.h"

namespace {

using flikka_platform_test::FlikkaCommand;
using flikka_platform_test::OnePicture;
using flikka_platform_test::TempDir;
using flikka_platform_test::TerminalRun;
using flikka_platform_test::WriteFile;

const std::string kEnterScreen = "\x1b[?1049h";
const std::string kLeaveScreen = "\x1b[?1049l";
const std::string kShowCursor = "\x1b[?25h";
const std::string kFullCell = "\xe2\xa3\xbf";  // braille with all eight dots
const std::string kLastLine = "Buffer was cleared 0 times.";

// The part of the output after the terminal was given back.
std::string AfterLeaving(const std::string& output) {
  const std::size_t at = output.rfind(kLeaveScreen);
  return at == std::string::npos ? "" : output.substr(at);
}

class TerminalTest : public ::testing::Test {
 protected:
  TerminalTest() {
    WriteFile(dir_ / "HERC.PIC", OnePicture(7, 100, 100, 200, 100));
    WriteFile(dir_ / "CGA.PIC", OnePicture(1, 0, 0, 64, 20));
  }
  TempDir dir_;
};

TEST_F(TerminalTest, ShowsTheScreenAndGivesTheTerminalBack) {
  TerminalRun run(FlikkaCommand(dir_.path(), {"HERC"}, {"FLIKKA_CLOCK=virtual"}));
  EXPECT_EQ(run.Finish(), 0) << run.output();
  const std::string& out = run.output();
  const std::size_t drawn = out.find(kFullCell);
  ASSERT_NE(drawn, std::string::npos) << "no picture drawn: " << out;
  EXPECT_LT(out.find(kEnterScreen), drawn);
  EXPECT_LT(drawn, out.rfind(kLeaveScreen));
  // The statistics are written to the normal screen, with the cursor back.
  EXPECT_NE(AfterLeaving(out).find(kLastLine), std::string::npos) << out;
  EXPECT_NE(out.rfind(kShowCursor), std::string::npos);
  EXPECT_TRUE(run.ModesRestored());
}

// The show waits (/D0) until the key typed on the terminal ends it. Under
// /K the show runs without end (/R0) and another key first shows the
// picture again, so only the stop key itself can end it.
TEST_F(TerminalTest, KeysTypedOnTheTerminal) {
  struct Case {
    std::vector<std::string> args;
    std::string typed;
    const char* why;
  };
  const Case kCases[] = {
      {{"HERC", "/D0"}, "\x1b", "a lone ESC"},
      {{"HERC", "/D0", "/R0", "/K"}, "q", "q is a stop key"},
      {{"HERC", "/D0", "/R0", "/K"}, "\x03", "Ctrl-C is key 3 in the show, not an interrupt"},
      {{"HERC", "/D0"}, "\x1b[A", "an arrow key is one key; its scan code is thrown away"},
  };
  for (const Case& c : kCases) {
    TerminalRun run(FlikkaCommand(dir_.path(), c.args, {}));
    ASSERT_TRUE(run.WaitFor(kFullCell)) << c.why << ": " << run.output();
    if (c.args.back() == "/K") {
      run.Type("x");
      EXPECT_TRUE(run.RunsFor(0.5)) << c.why << ": x ended the show";
    }
    run.Type(c.typed);
    EXPECT_EQ(run.Finish(), 0) << c.why;
    EXPECT_NE(AfterLeaving(run.output()).find(kLastLine), std::string::npos)
        << c.why << ": " << run.output();
    EXPECT_TRUE(run.ModesRestored()) << c.why;
  }
}

// Once the show runs, an interrupt signal is the key Ctrl-C too.
TEST_F(TerminalTest, InterruptSignalIsAKeyDuringTheShow) {
  TerminalRun run(FlikkaCommand(dir_.path(), {"HERC", "/D0", "/K"}, {}));
  ASSERT_TRUE(run.WaitFor(kFullCell)) << run.output();
  run.Signal(SIGINT);
  EXPECT_EQ(run.Finish(), 0);
  EXPECT_NE(AfterLeaving(run.output()).find(kLastLine), std::string::npos) << run.output();
  EXPECT_TRUE(run.ModesRestored());
}

// Whatever ends flikka in graphics mode, the terminal is back before the
// last words are written.
TEST_F(TerminalTest, EveryStopGivesTheTerminalBack) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> settings;
    int signal_number;  // sent once the picture is drawn; 0 for none
    int exit_code;
    std::string last_words;
    const char* why;
  };
  const Case kCases[] = {
      {{"HERC"}, {"FLIKKA_MEMORY=0"}, 0, 203, "Runtime error 203", "no screen buffer at all"},
      {{"CGA"},
       {"FLIKKA_ADAPTER=hercules"},
       0,
       2,
       "Incompatible graphics mode in file",
       "a message stop"},
      {{"CGA"},
       {"FLIKKA_ADAPTER=ega"},
       0,
       1,
       "Works only for CGA and Hercules adapters",
       "an adapter the show refuses"},
      {{"HERC", "/D0"}, {}, SIGTERM, 128 + SIGTERM, "", "terminated from outside"},
      {{"HERC", "/D0"}, {}, SIGHUP, 128 + SIGHUP, "", "hang-up"},
  };
  for (const Case& c : kCases) {
    TerminalRun run(FlikkaCommand(dir_.path(), c.args, c.settings));
    if (c.signal_number != 0) {
      ASSERT_TRUE(run.WaitFor(kFullCell)) << c.why << ": " << run.output();
      run.Signal(c.signal_number);
    }
    EXPECT_EQ(run.Finish(), c.exit_code) << c.why << ": " << run.output();
    EXPECT_NE(run.output().find(kEnterScreen), std::string::npos) << c.why;
    EXPECT_NE(AfterLeaving(run.output()).find(c.last_words), std::string::npos)
        << c.why << ": " << run.output();
    EXPECT_TRUE(run.ModesRestored()) << c.why;
  }
}

// Without a display the keys still come from the terminal, read raw; and
// nothing is drawn.
TEST_F(TerminalTest, NoDisplayStillReadsTheTerminal) {
  TerminalRun run(FlikkaCommand(dir_.path(), {"HERC", "/D0"}, {"FLIKKA_DISPLAY=none"}));
  ASSERT_TRUE(run.WaitFor("FLIKKA 1.1")) << run.output();
  run.Type("x");
  EXPECT_EQ(run.Finish(), 0) << run.output();
  EXPECT_EQ(run.output().find(kEnterScreen), std::string::npos);
  EXPECT_NE(run.output().find(kLastLine), std::string::npos) << run.output();
  EXPECT_TRUE(run.ModesRestored());
}

}  // namespace
