#pragma once

#include <string>

namespace common {

// The command-line arguments: argv's elements, each further cut at every run
// of characters with codes 0 to 32 (the command tail had no quoting: quotes
// stay part of an argument), each cut to 255 characters.
void InitArguments(int argc, char** argv);
int ArgCount();
// Argument `index` (1-based); "" when there is none; 0 gives the program's
// own path.
std::string ArgText(int index);

}  // namespace common
