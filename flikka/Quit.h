#pragma once

#include <string_view>

// flikka's exit codes, as batch files have always seen them. An I/O error
// ends the program through the error stop with its error number instead,
// and an interrupt with 255.
enum FlikkaExit : int {
  kFlikkaExitNormal = 0,            // the show ended, by a key or by itself
  kFlikkaExitUsage = 1,             // no parameters: the usage line
  kFlikkaExitNoGraphics = 1,        // no CGA or Hercules adapter to show on
  kFlikkaExitPicFault = 2,          // a fault in the PIC file
  kFlikkaExitCannotOpen = 3,        // the PIC file cannot be opened
  kFlikkaExitCommandLineFault = 4,  // a fault in the command line or a FLIKKA_* setting
};

// Sets text mode back, writes the message and a line end, ends with `code`.
[[noreturn]] void QuitWithMessage(FlikkaExit code, std::string_view message);
