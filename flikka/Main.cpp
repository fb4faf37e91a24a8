#include "common/Arguments.h"
#include "common/HelpVersion.h"
#include "common/Stops.h"
#include "flikka/SlideShow.h"

namespace {

constexpr ToolDescription kTool = {
    "flikka", "1.1",
    "Usage: flikka FILE[.EXT] [/D<delay>] [/R<repetitions>] [/K]\n"
    "Show the pictures of the PIC file FILE, saved from a CGA or Hercules\n"
    "graphics screen, as a slide show drawn in the terminal. \".PIC\" is added\n"
    "when the name holds no \".\".\n"
    "\n"
    "  /D<delay>        wait DELAY milliseconds (0 to 32767, in steps of 10)\n"
    "                   after each screen; /D0 waits for a key; no /D: no wait\n"
    "  /R<repetitions>  show the pictures REPETITIONS times (0 to 32767,\n"
    "                   default 1); /R0 repeats until a key ends the show\n"
    "  /K               only q, Q, ESC and Ctrl-C end the show; other keys\n"
    "                   end the wait\n"
    "      --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "Options may begin with - instead of /, in either case. Any key ends the\n"
    "show; flikka then prints how many screens it held and how much memory\n"
    "was left. The FLIKKA_ADAPTER, FLIKKA_DISPLAY, FLIKKA_KEYS, FLIKKA_CLOCK,\n"
    "FLIKKA_MEMORY and FLIKKA_DUMP environment variables set up the emulated\n"
    "PC (see the manual).\n"
    "\n"
    "Exit status: 0 the show ended, 1 no arguments or no usable adapter,\n"
    "2 a fault in the PIC file, 3 the file cannot be opened, 4 a fault in the\n"
    "command line or a setting, 203 not even one screen buffer fits in memory;\n"
    "other values are the number of a failed file or console operation.\n"
    "\n"
    "Full documentation: man flikka\n"};

}  // namespace

int main(int argc, char** argv) {
  AnswerHelpOrVersion(argc, argv, kTool);
  InitProcess();
  InitArguments(argc, argv);
  RunSlideShow();
}
