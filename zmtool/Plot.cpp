#include "zmtool/Subcommands.h"
int RunPlot(int, char**) {
  return 2;
}
