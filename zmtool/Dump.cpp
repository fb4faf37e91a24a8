#include "zmtool/Subcommands.h"
int RunDump(int, char**) {
  return 2;
}
