#pragma once

#include <string_view>

// flikka's exit codes, as batch files have always seen them. An I/O error
// ends the program through the error stop with its error number instead,
// and an interrupt with 255.
enum ExitCode : int {
  kExitNormal = 0,            // the show ended, by a key or by itself
  kExitUsage = 1,             // no parameters: the usage line
  kExitNoGraphics = 1,        // no CGA or Hercules adapter to show on
  kExitPicFault = 2,          // a fault in the PIC file
  kExitCannotOpen = 3,        // the PIC file cannot be opened
  kExitCommandLineFault = 4,  // a fault in the command line or a FLIKKA_* setting
};

// Sets text mode back, writes the message and a line end, ends with `code`.
[[noreturn]] void QuitWithMessage(ExitCode code, std::string_view message);
