// zmtool view: map files and raw map text on a terminal or in a window,
// to pan, zoom and turn.

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/OptionNumbers.h"
#include "common/Stops.h"
#include "zmtool/Subcommands.h"
#include "zmtool/Tool.h"
#include "zmtool/ViewSession.h"

using common::CommandArgument;
using common::InitProcess;
using common::kExitFailed;
using common::kExitOk;
using common::kExitOutput;
using common::kExitUsage;
using common::NextArgument;
using common::OptionWalk;
using common::ParseOptionReal;
using common::SplitOptionValue;

namespace {

constexpr const char* kViewHelp =
    "Usage: zmtool view [OPTION]... FILE...\n"
    "Shows map files (ZM3, ZM2, ZM0) and raw map text (*.ZM1, read as gridprep\n"
    "reads it), several overlaid, on the terminal or in a window, to pan, zoom\n"
    "and turn. Mercator is drawn from the stored ordinates, the globe from the\n"
    "stored unit vectors. FILE - is standard input.\n"
    "  --projection NAME  mercator (default) or globe, to start with\n"
    "  --region W/E/S/N   the part shown at the start, as plot takes it\n"
    "  --center LAT,LON   the globe's middle at the start\n"
    "  --style COLOR[:WIDTH]  colour of the next file, in file order (names or\n"
    "                     #rrggbb; lines are one pixel wide)\n"
    "  --display NAME     terminal (the best the terminal offers: kitty or sixel\n"
    "                     images, else braille), kitty, sixel, braille, blocks,\n"
    "                     window, or none (no display: with --keys and --frames)\n"
    "                     (default: the terminal, else a window)\n"
    "  --size WxH         the frame with --display none (default 800x480), the\n"
    "                     window's first size with --display window\n"
    "  --keys FILE        play the keys in FILE instead of reading the keyboard\n"
    "                     (ZMTOOL_VIEW_KEYS holds such a script too): items\n"
    "                     [MS:]ACTION separated by commas, an action a key (one\n"
    "                     character, UP, DOWN, LEFT, RIGHT, ESC, ENTER, SPACE,\n"
    "                     COMMA) or WHEELUP@X;Y, WHEELDOWN@X;Y, DRAG@X1;Y1;X2;Y2\n"
    "                     in frame pixels; the session ends with the script\n"
    "  --frames DIR       write each new frame as DIR/frame-NNNN.png\n"
    "Keys: arrows or hjkl pan, + and - zoom, m Mercator, g globe, r the start\n"
    "view, f fit the data, c graticule, s save the view as zmtool-view-N.png,\n"
    "? help, q, Esc or Ctrl-C quit, Ctrl-Z suspends (on a terminal). The wheel\n"
    "zooms at the pointer; a drag pans the map or turns the globe. The status\n"
    "line tells the pointer's place, the scale, the view's region and the points\n"
    "drawn of those loaded.\n"
    "Exit code 0, 1 for an unreadable or unknown file, 2 for the command line,\n"
    "3 when a frame cannot be written or the display (X server, terminal) is\n"
    "lost.\n";

// Everything the command line sets before the session starts. width and height keep 800x480 unless
// --size replaces them, and has_size records that --size was given, so a window size is set only
// on request.
struct ViewSettings {
  std::vector<std::string> files;
  std::vector<LineStyle> styles;
  ViewDisplayChoice display = ViewDisplayChoice::kAuto;
  std::string keys_file;
  bool has_size = false;
  int width = 800, height = 480;
  ViewRun run;
};

// The only longitude rule is that the two differ, so W above E is allowed. Latitude must rise
// strictly, so "10/20/5/5" is refused. lon_max is replaced by EastEdge only after every check has
// passed on the values as typed.
void ParseRegion(const std::string& value, ViewStart& start) {
  const std::vector<std::string> parts = SplitOptionValue(value, '/');
  Region& r = start.region;
  if (parts.size() != 4 || !ParseOptionReal(parts[0], r.lon_min) ||
      !ParseOptionReal(parts[1], r.lon_max) || !ParseOptionReal(parts[2], r.lat_min) ||
      !ParseOptionReal(parts[3], r.lat_max) || r.lon_min == r.lon_max || r.lat_min >= r.lat_max ||
      std::fabs(r.lon_min) > kLongitudeLimit || std::fabs(r.lon_max) > kLongitudeLimit ||
      std::fabs(r.lat_min) > 90 || std::fabs(r.lat_max) > 90) {
    FailUsage("view",
              "--region wants W/E/S/N, two different longitudes within -360..360 (W above E runs "
              "across the 180th meridian) and S below N within -90..90, not '" +
                  value + "'");
  }
  r.lon_max = EastEdge(r.lon_min, r.lon_max);
  start.has_region = true;
}

// Called once for each option other than --help, with its value already taken. A later repeat of
// an option overwrites the earlier one, except --style, which accumulates.
void ParseOne(ViewSettings& s, const std::string& name, const std::string& value) {
  ViewStart& start = s.run.start;
  if (name == "--projection") {
    if (value == "mercator") {
      start.projection = Projection::kMercator;
    } else if (value == "globe") {
      start.projection = Projection::kGlobe;
    } else {
      FailUsage("view", "unknown projection '" + value + "' (mercator or globe)");
    }
  } else if (name == "--region") {
    ParseRegion(value, start);
  } else if (name == "--center") {
    const std::vector<std::string> parts = SplitOptionValue(value, ',');
    // has_center is set only after both numbers parse and lie in range, because FailUsage ends the
    // run on any failure.
    if (parts.size() != 2 || !ParseOptionReal(parts[0], start.center_lat) ||
        !ParseOptionReal(parts[1], start.center_lon) || std::fabs(start.center_lat) > 90 ||
        std::fabs(start.center_lon) > kLongitudeLimit) {
      FailUsage("view", "--center wants LAT,LON with LAT within -90..90, not '" + value + "'");
    }
    start.has_center = true;
  } else if (name == "--style") {
    LineStyle style;
    if (!ParseStyle(value, style)) {
      FailUsage("view",
                "--style wants COLOR or COLOR:WIDTH (a name or #rrggbb), not '" + value + "'");
    }
    // Styles are kept in the order given and go to the files in file order. Having more styles
    // than files is refused at the end of parsing.
    s.styles.push_back(style);
  } else if (name == "--display") {
    if (!ParseViewDisplay(value, s.display)) {
      FailUsage("view",
                "--display wants terminal, kitty, sixel, braille, blocks, window or none, "
                "not '" +
                    value + "'");
    }
  } else if (name == "--size") {
    // The parts are parsed as reals and then required to be whole. "800x480" is accepted, while
    // "800.5x480", "15x480" and "800x9000" are refused.
    const std::vector<std::string> parts = SplitOptionValue(value, 'x');
    double w = 0, h = 0;
    if (parts.size() != 2 || !ParseOptionReal(parts[0], w) || !ParseOptionReal(parts[1], h) ||
        w < 16 || h < 16 || w > 8192 || h > 8192 || w != std::floor(w) || h != std::floor(h)) {
      FailUsage("view", "--size wants WxH, whole numbers from 16 to 8192, not '" + value + "'");
    }
    // The checks above guarantee a whole number from 16 to 8192, so the cast is exact.
    s.width = static_cast<int>(w), s.height = static_cast<int>(h);
    s.has_size = true;
  } else if (name == "--keys") {
    s.keys_file = value;
  } else if (name == "--frames") {
    s.run.frames_dir = value;
  } else {
    FailUsage("view", "unknown option " + name);
  }
}

void ParseViewArguments(ViewSettings& s, int argc, char** argv) {
  OptionWalk walk = MakeArgWalk(argc, argv);
  CommandArgument arg;
  while (NextArgument(walk, arg)) {
    if (!arg.is_option) {
      s.files.push_back(arg.text);
      continue;
    }
    // Prints the help and ends with exit 0 as soon as --help is met, even if earlier arguments
    // were incomplete or later ones are wrong.
    if (arg.name == "--help" || arg.name == "-h") {
      PutText(stdout, kViewHelp);
      Finish(kExitOk);
    }
    // The name is copied first because OptionValue takes arg by non-const reference. The order in
    // which function arguments are evaluated is unspecified, so reading arg.name in the same call
    // could see it after OptionValue had changed it.
    const std::string name = arg.name;
    ParseOne(s, name, OptionValue(walk, "view", arg));
  }
  // These checks run after the whole walk, so they hold whatever order the options and files came
  // in.
  if (s.files.empty()) FailUsage("view", "no file named");
  if (s.styles.size() > s.files.size()) FailUsage("view", "more --style options than files");
  if (s.has_size && s.display != ViewDisplayChoice::kNone &&
      s.display != ViewDisplayChoice::kWindow) {
    FailUsage("view", "--size is for --display none or window; a terminal has its own size");
  }
}

// A script from --keys FILE, else from ZMTOOL_VIEW_KEYS (set, even empty,
// it replaces the keyboard).
void LoadScript(ViewSettings& s) {
  std::string text;
  std::string origin;
  // --keys takes precedence: when it is given, ZMTOOL_VIEW_KEYS is not read at all.
  if (!s.keys_file.empty()) {
    struct stat st;
    // The directory test comes before opening, so a directory gets its own clear usage message
    // instead of a read error.
    if (stat(s.keys_file.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      FailUsage("view", "--keys " + s.keys_file + ": is a directory");
    }
    // errno is cleared so that strerror reports the failure from this open or read. When the
    // stream fails without setting errno, EIO is reported instead.
    errno = 0;
    std::ifstream in(s.keys_file, std::ios::binary);
    std::ostringstream all;
    if (in) all << in.rdbuf();
    if (!in || in.bad()) {
      Fail(kExitUsage, "view: --keys " + s.keys_file +
                           ": cannot be read: " + std::strerror(errno != 0 ? errno : EIO));
    }
    text = all.str();
    origin = "--keys " + s.keys_file;
  } else if (const char* env = std::getenv("ZMTOOL_VIEW_KEYS")) {
    text = env;
    origin = "ZMTOOL_VIEW_KEYS";
  } else {
    return;
  }
  std::string message;
  // The parse message is prefixed with its origin, so the user can tell whether the file or the
  // environment variable held the bad item.
  if (!ParseViewScript(text, s.run.script, message)) FailUsage("view", origin + ": " + message);
  s.run.scripted = true;
}

// A missing path and a path that is not a directory both end the run with exit 3. This happens
// before any map file is loaded.
void CheckFramesDir(const std::string& dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    Fail(kExitOutput, "view: --frames " + dir + ": not a folder");
  }
}

}  // namespace

int RunView(int argc, char** argv) {
  // The terminal is given back from the exit hook of the common stops:
  // without their handlers, Ctrl-C sent as a signal, SIGTERM and SIGHUP
  // would end the process with the terminal still raw, on the alternate
  // screen and sending mouse reports.
  InitProcess();
  // The steps run in order: arguments, key script, frames folder, map files, then display. Every
  // command-line and file fault is therefore reported before any display is chosen.
  ViewSettings s;
  ParseViewArguments(s, argc, argv);
  LoadScript(s);
  if (!s.run.frames_dir.empty()) CheckFramesDir(s.run.frames_dir);
  // Every file is read before the display starts: one that cannot be read
  // is refused on an untouched terminal.
  ViewScene scene;
  if (!LoadViewScene(s.files, s.styles, scene)) return kExitFailed;
  ViewDisplay display;
  // The frame size for --display none is always set, using the 800x480 defaults when no --size was
  // given. The window's first size is set only for an explicit --size, so otherwise the display
  // keeps its own default.
  display.none_width = s.width;
  display.none_height = s.height;
  if (s.has_size) display.window_width = s.width, display.window_height = s.height;
  std::string message;
  // A display that cannot be selected is treated as a command-line fault, with exit 2.
  if (!SelectViewDisplay(display, s.display, message)) Fail(kExitUsage, "view: " + message);
  return RunViewSession(display, scene, s.run);
}
