// flikka's command line: the option values it accepts, and every fault with
// its message and exit code.

#include "flikka/Options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Arguments.h"
#include "platform_support.h"

using common::InitArguments;

namespace {

using flikka_platform_test::RunFlikka;
using flikka_platform_test::TempDir;

// Each run prints this banner first, with a CR LF ending; the fault test compares the whole output
// to the banner plus one message line.
const std::string kBanner = "FLIKKA 1.1  --  slide show of CGA and Hercules screen files\r\n";

// Takes the arguments by value and puts "flikka" in front as argv[0], so each case lists only what
// a user types; the char pointers point into this local vector, which lives until ParseShowOptions
// has returned.
ShowOptions Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "flikka");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  InitArguments(static_cast<int>(argv.size()), argv.data());
  return ParseShowOptions();
}

// One accepted command line and the fields it should parse to; why is streamed with each failed
// expectation.
struct Accepted {
  std::vector<std::string> args;
  std::string name;
  // The cases show /D milliseconds turned into 10 ms steps, halves rounded up: 250 gives 25, 14
  // gives 1, 15 gives 2 and 32767 gives 3277, while /D0 gives 65534, a wait for a key.
  std::uint16_t delay_steps;
  std::uint16_t repetitions;
  bool stop_keys_only;
  const char* why;
};

TEST(ShowOptions, AcceptedValues) {
  // name60 plus ".PIC" is 64 characters; cut to 63 it ends in ".PI".
  const std::string name60(60, 'N');
  // "/D" plus 61 zeros plus "5" is 64 characters; the cut to 63 drops the 5, leaving 0, which
  // parses as /D0 and so 65534.
  const std::string zeros61(61, '0');
  const Accepted kCases[] = {
      {{"demo"}, "demo.PIC", 0, 1, false, "defaults; .PIC appended, the name kept as typed"},
      {{"DEMO."}, "DEMO.", 0, 1, false, "a name with a point keeps its form"},
      {{"C:\\PICS.OLD\\DEMO"},
       "C:\\PICS.OLD\\DEMO.PIC",
       0,
       1,
       false,
       "a directory's point is no extension"},
      {{"../shows/demo"}, "../shows/demo.PIC", 0, 1, false, "nor are the dots of .."},
      {{"/home/u/SHOW.PIC", "/D10"}, "/home/u/SHOW.PIC", 1, 1, false, "a path from the root"},
      {{"/D10", "/pics/demo"}, "/pics/demo.PIC", 1, 1, false, "a second / makes it a name"},
      {{"/d250", "x"}, "x.PIC", 25, 1, false, "lower-case option letter; option first"},
      {{"x", "-D250"}, "x.PIC", 25, 1, false, "- works as /"},
      {{"x", "/D0"}, "x.PIC", 65534, 1, false, "/D0 waits for a key"},
      {{"x", "/D4"}, "x.PIC", 0, 1, false, "below 5 ms rounds to no wait"},
      {{"x", "/D5"}, "x.PIC", 1, 1, false, "halves round up"},
      {{"x", "/D14"}, "x.PIC", 1, 1, false, ""},
      {{"x", "/D15"}, "x.PIC", 2, 1, false, ""},
      {{"x", "/D32767"}, "x.PIC", 3277, 1, false, "largest delay"},
      {{"x", "/D$64"}, "x.PIC", 10, 1, false, "hexadecimal: 100 ms"},
      {{"x", "/R0"}, "x.PIC", 0, 0, false, "without end"},
      {{"x", "/R2", "/r32767"}, "x.PIC", 0, 32767, false, "a later /R replaces"},
      {{"/K", "x", "/k"}, "x.PIC", 0, 1, true, "/K may be repeated"},
      {{name60}, name60 + ".PI", 0, 1, false, "the appended .PIC is cut at 63"},
      {{std::string(62, 'a') + ".b"},
       std::string(62, 'a') + ".",
       0,
       1,
       false,
       "cut to 63 before the point test"},
      {{"x", "/D" + zeros61 + "5"}, "x.PIC", 65534, 1, false, "an option is cut to 63 too"},
  };
  for (const Accepted& c : kCases) {
    const ShowOptions options = Parse(c.args);
    EXPECT_EQ(options.input_name.Text(), c.name) << c.why;
    EXPECT_EQ(options.delay_steps, c.delay_steps) << c.why;
    // delay_on is expected to follow the steps, not the typed value: /D4 rounds to 0 steps and so
    // turns the delay off.
    EXPECT_EQ(options.delay_on, c.delay_steps > 0) << c.why;
    EXPECT_EQ(options.repetitions, c.repetitions) << c.why;
    EXPECT_EQ(options.stop_keys_only, c.stop_keys_only) << c.why;
  }
}

// One faulty command line, the exit code flikka should stop with and the single line expected
// after the banner.
struct Fault {
  std::vector<std::string> args;
  int exit_code;
  std::string message;
  const char* why;
};

// Every fault stops at the first faulty parameter with one line after the
// banner. Run on the binary: the messages and codes are what users and
// their batch files see.
TEST(ShowOptions, FaultsStopWithTheirMessage) {
  // The message shared by unknown options, lone option signs and options of the wrong length.
  const std::string illegal = "Illegal command line option";
  const Fault kCases[] = {
      {{},
       1,
       "Usage: flikka <filename>[.<ext>] [/D<delay>][/R<repetitions]",
       "no parameters: the usage line, not through the message stop"},
      {{"x", "/D"}, 4, illegal, "/D without a number is two characters, not K"},
      {{"x", "/X"}, 4, illegal, "unknown option"},
      {{"x", "/KK"}, 4, illegal, "three characters name the option by the second: K"},
      {{"x", "/K1"}, 4, illegal, ""},
      {{"x", "/"}, 4, illegal, "a lone /"},
      {{"x", "-"}, 4, illegal, "a lone -"},
      {{"-name"}, 4, illegal, "a name beginning with - is an option"},
      {{"x", "/Dabc"}, 4, "Illegal /D specification", "not a number"},
      {{"x", "/D-5"}, 4, "Illegal /D specification", "negative"},
      {{"x", "/D32768"}, 4, "Illegal /D specification", "above 32767"},
      {{"x", "/D1.5"}, 4, "Illegal /D specification", "not an integer"},
      {{"x", "/D5x"}, 4, "Illegal /D specification", "nothing may follow the number"},
      {{"x", "/R-1"}, 4, "Illegal /R specification", "negative repetitions"},
      {{"a", "b", "/X"}, 4, "Multiple input files not supported", "second name comes first"},
      {{"/X", "a", "b"}, 4, illegal, "first fault wins"},
      {{"/K", "/D10"}, 4, "No input file specified", "options only: not the usage line"},
  };
  // One empty directory serves every case; FLIKKA_DISPLAY=none is passed to each run.
  TempDir dir;
  for (const Fault& c : kCases) {
    const auto run = RunFlikka(dir.path(), c.args, {"FLIKKA_DISPLAY=none"});
    EXPECT_EQ(run.exit_code, c.exit_code) << c.why;
    // Equality with the whole output means any further line, or a missing CR, fails the case.
    EXPECT_EQ(run.output, kBanner + c.message + "\r\n") << c.why;
  }
}

// The settings are read at start, before the command line: a bad one is a
// fault of the same kind.
TEST(ShowOptions, BadSettingIsACommandLineFault) {
  TempDir dir;
  // The first key item is taken and the second, "0:b", is the one the message must name.
  const auto run = RunFlikka(dir.path(), {"x"}, {"FLIKKA_KEYS=1:a,0:b"});
  EXPECT_EQ(run.exit_code, 4);
  // rfind with position 0 can only match at the start, so this checks that the output begins with
  // the banner and then the item fault, whatever text follows.
  EXPECT_EQ(run.output.rfind(kBanner + "FLIKKA_KEYS: item \"0:b\"", 0), 0u) << run.output;
}

}  // namespace
