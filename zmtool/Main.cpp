// zmtool: looks inside the map, table and picture files the tools write,
// checks map files, turns them back into raw text and draws them.

#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "common/HelpVersion.h"
#include "zmtool/Subcommands.h"
#include "zmtool/Tool.h"

using common::AnswerHelp;
using common::AnswerVersion;
using common::kExitFailed;
using common::kExitUsage;
using common::ToolDescription;

namespace {

struct Subcommand {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* summary;
};

// One line per subcommand.
constexpr Subcommand kSubcommands[] = {
    {"info", RunInfo, "what a file is and holds (map, table, PIC file or raw map text)"},
    {"check", RunCheck, "whether map files are sound, what gridprep misreads in raw map text"},
    {"dump", RunDump, "a map file back as raw map text, or as a table of all fields"},
    {"shape", RunShape, "cut a region out of a map, bring its lines down to fewer points"},
    {"view", RunView, "map files and raw map text on screen, to pan, zoom and turn"},
#if ZEMLARO_ZMTOOL_GIS
    {"plot", RunPlot, "draw map files and raw map text to PNG, SVG, PDF or a PIC slide"},
    {"import", RunImport, "GIS vector data (shapefile, GeoPackage, ...) as raw map text"},
    {"export", RunExport, "map files and raw map text as a GIS vector file"},
#endif
};

// The subcommands a build without Cairo and GDAL leaves out
// (ZEMLARO_ZMTOOL_GIS=OFF, as the aarch64 cross build is made): asked for,
// they are named as missing from this build, not as unknown.
#if !ZEMLARO_ZMTOOL_GIS
constexpr const char* kLeftOut[] = {"plot", "import", "export"};
#endif

std::string UsageText() {
  std::string text = "Usage: zmtool SUBCOMMAND [OPTION]... FILE...\n\nSubcommands:\n";
  for (const Subcommand& sub : kSubcommands) {
    std::string name = sub.name;
    name.resize(8, ' ');
    text += "  " + name + sub.summary + "\n";
  }
  text += "\n'zmtool SUBCOMMAND --help' tells more; --version the version.\n";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    PutText(stderr, UsageText());
    Finish(kExitUsage);
  }
  const std::string_view first = argv[1];
  const std::string usage = UsageText();
  ToolDescription tool = kZmtool;
  tool.help = usage;
  if (first == "--help" || first == "-h" || first == "help") AnswerHelp(tool);
  if (first == "--version") AnswerVersion(tool);
  for (const Subcommand& sub : kSubcommands) {
    if (first != sub.name) continue;
    // Points are held as they are read, as many as a file holds; a file
    // beyond the memory ends the run with a message, not an abort.
    try {
      Finish(sub.run(argc - 2, argv + 2));
    } catch (const std::bad_alloc&) {
      Fail(kExitFailed, std::string(first) + ": out of memory (the input is too large to hold)");
    }
  }
#if !ZEMLARO_ZMTOOL_GIS
  for (const char* name : kLeftOut) {
    if (first != name) continue;
    Fail(kExitUsage, "this build has no '" + std::string(first) +
                         "' subcommand (built without Cairo and GDAL; zmtool --help lists those "
                         "it has)");
  }
#endif
  Fail(kExitUsage, "unknown subcommand '" + std::string(first) + "' (zmtool --help lists them)");
}
