// zmtool: looks inside the map, table and picture files the tools write,
// checks map files, turns them back into raw text and draws them.

#include <cstring>
#include <string>
#include <string_view>

#include "zmtool/Subcommands.h"
#include "zmtool/Tool.h"

namespace {

constexpr const char* kVersion = "zmtool 1.0";

struct Subcommand {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* summary;
};

// One line per subcommand.
constexpr Subcommand kSubcommands[] = {
    {"info", RunInfo, "what a file is and holds (map, table or PIC file)"},
    {"check", RunCheck, "whether map files are sound; one line per finding"},
    {"dump", RunDump, "a map file back as raw map text, or as a table of all fields"},
    {"plot", RunPlot, "draw map files to PNG, SVG or PDF"},
};

void ShowUsage(std::FILE* out) {
  std::string text = "Usage: zmtool SUBCOMMAND [OPTION]... FILE...\n\nSubcommands:\n";
  for (const Subcommand& sub : kSubcommands) {
    std::string name = sub.name;
    name.resize(8, ' ');
    text += "  " + name + sub.summary + "\n";
  }
  text += "\n'zmtool SUBCOMMAND --help' tells more; --version the version.\n";
  PutText(out, text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    ShowUsage(stderr);
    Finish(kExitUsage);
  }
  const std::string_view first = argv[1];
  if (first == "--help" || first == "-h" || first == "help") {
    ShowUsage(stdout);
    Finish(kExitOk);
  }
  if (first == "--version") {
    PutText(stdout, std::string(kVersion) + "\n");
    Finish(kExitOk);
  }
  for (const Subcommand& sub : kSubcommands) {
    if (first == sub.name) Finish(sub.run(argc - 2, argv + 2));
  }
  Fail(kExitUsage, "unknown subcommand '" + std::string(first) + "' (zmtool --help lists them)");
}
