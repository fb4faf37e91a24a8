#pragma once

// The exit status of the companion tools, zmtool and picmake, as their
// manual pages give it. The DOS tools (gridprep, tabulon, flikka) keep the
// numbers their batch files have always seen, each under names of its own.

namespace common {

enum CompanionExit : int {
  kExitOk = 0,
  kExitFailed = 1,  // a file is unsound or unreadable, an image cannot be read or does
                    // not fit; picmake also when its output cannot be written
  kExitUsage = 2,   // a fault in the command line
  kExitOutput = 3,  // zmtool: an output file cannot be written
};

}  // namespace common
