// Command-line handling of the real binary: every message and exit code.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunTool.h"

namespace {

// This is the expected text after the banner when no file is named or the first character of an
// argument is a question mark. Every line ends in CR LF, as the tool writes it.
const std::string kUsage =
    "\r\n"
    "Usage:  convert  [/0 | /2 | /3]  <filename>\r\n"
    "        where /2 is the default.\r\n"
    "\r\n"
    "<filename> must have either extension LST or ZM1.\r\n"
    "If it is ZM1, the file with this name will be processed;\r\n"
    "if it is LST, it is assumed to be a text file containing the names of\r\n"
    ".ZM1 raw data files, complete with path, one per line.\r\n"
    "\r\n"
    "/3 yields large data files for fast 80x87 Zemlaro execution;\r\n"
    "/2 yields large data files for fast non-80x87 Zemlaro execution;\r\n"
    "/0 yields very compact data files with slower Zemlaro execution.\r\n";

// This is one run of the binary: its arguments, the exact standard output expected after kBanner,
// the exit code, and a note printed when either check fails.
struct CommandCase {
  std::vector<std::string> args;
  std::string output;  // after the banner
  // Across the table, 0 is a run that finishes, 1 is the usage text, 2 is a command-line error, 3
  // is a list file that cannot be opened, and 4 is a map file that cannot be opened.
  int exit_code;
  const char* why;
};

// Every case runs in the same empty directory, so names such as nolist.lst and nomap.zm1 cannot be
// opened. The cases with exit code 4 show that the heading ends in a bare CR, and that the error
// message overwrites it on the console.
const CommandCase kCommandCases[] = {
    {{}, kUsage, 1, "no arguments show the usage text"},
    {{"?"}, kUsage, 1, "a question mark asks for the usage text"},
    {{"x.zm1", "?help"}, kUsage, 1, "only the first character is looked at, anywhere"},
    {{"/?"}, "Unrecognized command line switch \"/?\"\r\n", 2, "/? is a switch, not a request"},
    {{"/2", "/2"}, "Conflicting switches on command line\r\n", 2, "even a repeated switch"},
    {{"/3", "/x"},
     "Conflicting switches on command line\r\n",
     2,
     "the second switch is refused before its letter is read"},
    {{"/x", "/3"}, "Unrecognized command line switch \"/x\"\r\n", 2, "a bad first switch"},
    {{"-q", "a.zm1"},
     "Unrecognized command line switch \"-q\"\r\n",
     2,
     "as typed, not upper-cased"},
    {{"/22"}, "Illegal file name extension\r\n", 2, "three characters make a file name"},
    {{"/"}, "Illegal file name extension\r\n", 2, "so does a lone slash"},
    {{"/3"}, "File name missing\r\n", 2, "a switch alone"},
    {{"a.zm1", "b.zm1"}, "Multiple file names not supported\r\n", 2, "two names"},
    {{"europe.txt"}, "Illegal file name extension\r\n", 2, "neither ZM1 nor LST"},
    {{"europe.zm1.txt"}, "Illegal file name extension\r\n", 2, "the last extension counts"},
    {{"nolist.lst"}, "Cannot open list file NOLIST.LST\r\n", 3, "upper-cased in the message"},
    {{"/0", "nomap.zm1"},
     "        Converting NOMAP.ZM1 to .ZM0 format\rCannot open map file NOMAP.ZM1\r\n",
     4,
     "the message overwrites the open heading line"},
    {{"nomap.old.zm1", "-3"},
     "        Converting NOMAP.OLD.ZM1 to .ZM3 format\rCannot open map file NOMAP.ZM1\r\n",
     4,
     "the base name ends at its first dot; a switch may follow the name"},
    {{"zm1"},
     "        Converting ZM1 to .ZM2 format\rCannot open map file ZM1.ZM1\r\n",
     4,
     "a name without a dot is its own extension"},
    {{"endive.zm1"},
     "        Converting ENDIVE.ZM1 to .ZM2 format\r\r\n",
     0,
     "a name beginning with END is passed over"},
};

TEST(CommandLine, MessagesAndExitCodes) {
  TempDir dir;
  for (const CommandCase& c : kCommandCases) {
    const RunResult run = RunGridprep(dir.path(), c.args);
    // The whole output is compared, banner included, so a changed CR or CR LF anywhere fails the
    // check.
    EXPECT_EQ(run.output, kBanner + c.output) << c.why;
    // The exit code is checked on its own, so a wrong code is reported even when the text matches.
    EXPECT_EQ(run.exit_code, c.exit_code) << c.why;
  }
}

}  // namespace
