/*
 * Entry point of flikka. A lone --probe is answered first: it reports on the terminal and exits
 * with status 0 or 1 without reaching the show. Otherwise help and version are answered, then the
 * process and arguments are set up and the slide show runs.
 */
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "common/Arguments.h"
#include "common/HelpVersion.h"
#include "common/Stops.h"
#include "common/WriteAll.h"
#include "flikka/SlideShow.h"
#include "flikka/Version.h"
#include "flikka/platform/Platform.h"

using common::AnswerHelpOrVersion;
using common::InitArguments;
using common::InitProcess;
using common::ToolDescription;
using common::WriteAll;

namespace {

// Name, version and help text handed to AnswerHelpOrVersion. The help's list of exit statuses
// matches the codes the program uses.
constexpr ToolDescription kTool = {
    "flikka", kFlikkaVersion,
    "Usage: flikka FILE[.EXT] [/D<delay>] [/R<repetitions>] [/K]\n"
    "  or:  flikka --probe\n"
    "Show the pictures of the PIC file FILE, saved from a CGA or Hercules\n"
    "graphics screen, as a slide show drawn in the terminal. \".PIC\" is added\n"
    "when the file's own name (after the last / or \\) holds no \".\".\n"
    "\n"
    "Without /D the screens follow each other as fast as they are drawn and\n"
    "any key ends the show. To page through a show by hand, give /D0 /K:\n"
    "each screen waits for a key, Space shows the next, q or ESC ends the\n"
    "show (/D0 alone ends it at the first key). To hold each screen for a\n"
    "while, give /D with milliseconds: /D2000 holds each for two seconds.\n"
    "\n"
    "  /D<delay>        wait DELAY milliseconds (0 to 32767, in steps of 10)\n"
    "                   after each screen; /D0 waits for a key; no /D: no wait\n"
    "  /R<repetitions>  show the pictures REPETITIONS times (0 to 32767,\n"
    "                   default 1); /R0 repeats until a key ends the show\n"
    "  /K               only q, Q, ESC and Ctrl-C end the show; other keys\n"
    "                   end the wait\n"
    "      --probe    ask the terminal what it can show, tell what it answered\n"
    "                 and which display FLIKKA_DISPLAY=terminal takes, and exit\n"
    "      --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "Options may begin with - instead of /, in either case. Any key ends the\n"
    "show; flikka then prints how many screens it held and how much memory\n"
    "was left. The FLIKKA_ADAPTER, FLIKKA_DISPLAY, FLIKKA_COLORS, FLIKKA_KEYS,\n"
    "FLIKKA_CLOCK, FLIKKA_MEMORY, FLIKKA_DUMP, FLIKKA_DUMP_FORMAT and\n"
    "FLIKKA_OUTPUT environment variables set up the emulated PC (see the\n"
    "manual).\n"
    "\n"
    "To share a show, record it as an animation at the monitor's 4:3 shape,\n"
    "in no real time: FLIKKA_DISPLAY=animation FLIKKA_OUTPUT=show.gif (or\n"
    "show.apng) flikka SHOW /D2000. Each screen stays as long as it would on\n"
    "screen; without /D the screens take no time and only the last is kept.\n"
    "\n"
    "Exit status: 0 the show ended, 1 no arguments, no usable adapter or the\n"
    "window's display server lost (--probe: no controlling terminal),\n"
    "2 a fault in the PIC file, 3 the file cannot be opened, 4 a fault in the\n"
    "command line or a setting, 203 not even one screen buffer fits in memory;\n"
    "other values are the number of a failed file or console operation.\n"
    "\n"
    "Full documentation: man flikka\n"};

// "--probe" as the one and only argument, like --help: under the DOS
// command line it was an illegal option.
bool ProbeAsked(int argc, char** argv) {
  // argc must be exactly 2: with any other argument beside it, "--probe" is not taken as a probe
  // here.
  return argc == 2 && argv[1] != nullptr && std::string_view(argv[1]) == "--probe";
}

[[noreturn]] void AnswerProbe() {
  // The probe path never reaches main's own InitProcess, so it calls InitProcess itself.
  InitProcess();
  std::string report;
  // A false result means there is no controlling terminal; the message goes to standard error and
  // the exit status is failure.
  if (!platform::ReportTerminalProbe(report)) {
    constexpr std::string_view kNoTerminal = "flikka: no controlling terminal to ask\n";
    WriteAll(STDERR_FILENO, kNoTerminal.data(), kNoTerminal.size());
    std::exit(EXIT_FAILURE);
  }
  // A nonzero result from WriteAll is taken as a failed write of the report, which also exits with
  // failure.
  if (WriteAll(STDOUT_FILENO, report.data(), report.size()) != 0) {
    constexpr std::string_view kWriteError = "flikka: write error\n";
    WriteAll(STDERR_FILENO, kWriteError.data(), kWriteError.size());
    std::exit(EXIT_FAILURE);
  }
  std::exit(EXIT_SUCCESS);
}

}  // namespace

int main(int argc, char** argv) {
  // AnswerProbe never returns, so a probe skips everything below.
  if (ProbeAsked(argc, argv)) AnswerProbe();
  AnswerHelpOrVersion(argc, argv, kTool);
  InitProcess();
  InitArguments(argc, argv);
  // Should RunSlideShow return, main falls off its end, which returns 0.
  RunSlideShow();
}
