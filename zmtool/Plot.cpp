// zmtool plot: draws the polylines of map files on one picture with Cairo.

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/OptionNumbers.h"
#include "common/OutputFile.h"
#include "common/PathParts.h"
#include "common/Progress.h"
#include "geometry/Box.h"
#include "mapdata/RecordDecoding.h"
#include "pic/AdapterGeometry.h"
#include "zmtool/MapDrawing.h"
#include "zmtool/MapLoading.h"
#include "zmtool/MapReading.h"
#include "zmtool/RawText.h"
#include "zmtool/Subcommands.h"
#include "zmtool/Tool.h"

using common::CommandArgument;
using common::EndProgress;
using common::IsInputFile;
using common::kExitFailed;
using common::kExitOk;
using common::kExitOutput;
using common::LeadingDot;
using common::LowerExtension;
using common::NextArgument;
using common::OptionWalk;
using common::ParseOptionReal;
using common::SetProgressQuiet;
using common::SplitOptionValue;
using common::StartProgress;
using pic::AdapterGeometry;
using pic::kCgaGeometry;
using pic::kHerculesGeometry;

namespace {

// Printed by --help. The checks in ParsePlotArguments and RefuseOptionsThatDoNotApply enforce what
// it promises, so a change to one needs the same change in the other.
constexpr const char* kPlotHelp =
    "Usage: zmtool plot [OPTION]... FILE... -o MAP.png|MAP.svg|MAP.pdf|MAP.PIC\n"
    "Draws the polylines of map files (ZM3, ZM2, ZM0) and raw map text (*.ZM1,\n"
    "read as gridprep reads it and drawn as its ZM3 file would be) on one\n"
    "picture; the output's extension picks the format. FILE - is standard input.\n"
    "  --format FORMAT    png, svg, pdf or pic whatever the output's name; needed\n"
    "                     with -o - (standard output)\n"
    "  --projection NAME  mercator (default): longitude and the stored Mercator\n"
    "                     ordinate; globe: the sphere seen from far away, from\n"
    "                     the stored unit vectors; plain: longitude/latitude\n"
    "  --center LAT,LON   the middle of the globe (default: of the data)\n"
    "  --size WxH         picture size in pixels (points for SVG/PDF), default\n"
    "                     1200x800\n"
    "  --region W/E/S/N   the part drawn, from longitude W east to E and from\n"
    "                     latitude S to N (W,S,E,N with commas); W above E\n"
    "                     runs across the 180th meridian (150/-150 is the\n"
    "                     Pacific, as is 150/210), a width of 360 is the\n"
    "                     world (default: all points, latitudes within\n"
    "                     -85..85 in Mercator)\n"
    "  --grid DEG         a graticule every DEG degrees (or the least multiple\n"
    "                     of it that leaves lines two pixels apart); Mercator and\n"
    "                     plain maps get a frame with the lines labelled in\n"
    "                     degrees (170\u00b0E, 180\u00b0, 170\u00b0W)\n"
    "  --style COLOR[:WIDTH]  colour and line width of the next file; repeat in\n"
    "                     file order. Colours are names (black, navy, red, ...)\n"
    "                     or #rrggbb\n"
    "  --background COLOR the page colour (default white)\n"
    "A slide for flikka (.PIC, or --format pic): one full-screen picture of the\n"
    "adapter, drawn at its pixels as its 4:3 monitor shows them, lit lines one\n"
    "pixel wide on a dark screen (colours and widths do not apply; no --size):\n"
    "  --adapter NAME     cga (640x200, the default) or hercules (720x348)\n"
    "  --draw-only        mark the picture draw-only, as picmake --draw-only\n"
    "                     does: flikka draws it over the screen and the next\n"
    "                     picture over it; it is not a screen of the show (not\n"
    "                     held, counted or waited on)\n"
    "  --quiet            no progress line on a terminal during long work\n"
    "A point is drawn at its longitude or one a whole number of turns away,\n"
    "whichever lies in the region or nearest it; polylines that cross the edge\n"
    "of that turn (on a world map the antimeridian) are broken there, not drawn\n"
    "across the map. Exit code 0, 1 for an unreadable or unknown file, 2 for\n"
    "the command line, 3 when the picture cannot be written.\n";

// Filled by ParsePlotArguments. The has_size, has_region, has_center and background_given flags
// tell a value the user gave apart from a default, which the refusals depend on.
struct PlotSettings {
  std::vector<std::string> files;
  std::string output;
  std::string format;  // png, svg, pdf or pic: --format, else the output's extension
  Projection projection = Projection::kMercator;
  bool has_center = false;
  double center_lat = 0, center_lon = 0;
  int width = 1200, height = 800;
  bool has_region = false;
  Region region;
  std::string region_text;  // as given, for messages
  double grid = 0;
  std::vector<LineStyle> styles;
  Rgb background{1, 1, 1};
  bool background_given = false;
  const AdapterGeometry* adapter = nullptr;  // --adapter; a slide without it is for CGA
  bool draw_only = false;
  // Set by --draw-only and --adapter, the later overwriting the earlier. It is used only to name
  // the option when the output is not a slide.
  std::string slide_option;  // the last option only a slide takes
  bool has_size = false;
};

bool IsPlotFormat(const std::string& format) {
  return format == "png" || format == "svg" || format == "pdf" || format == "pic";
}

// Each byte is passed through unsigned char, because tolower needs a value in that range. A plain
// char could be negative.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// W/E/S/N, or W,S,E,N with commas: the one box every subcommand reads.
void ParseRegion(PlotSettings& s, const std::string& value) {
  // region_text keeps the value exactly as typed, for the Mercator latitude message.
  geometry::GeoBox box;
  std::string error;
  if (!geometry::ParseGeoBox(value, box, error))
    FailUsage("plot", "--region '" + value + "': " + error);
  s.region = {box.west, box.east, box.south, box.north};
  s.region_text = value;
  s.has_region = true;
}

// Options that do not apply to the picture asked for are refused, not
// passed over in silence.
void RefuseOptionsThatDoNotApply(const PlotSettings& s) {
  // The globe is placed by its centre alone, so a region has nothing to act on there.
  if (s.projection == Projection::kGlobe && s.has_region) {
    FailUsage("plot",
              "--region is for mercator and plain maps; the globe shows the half of the "
              "Earth around --center");
  }
  if (s.projection != Projection::kGlobe && s.has_center)
    FailUsage("plot", "--center is for --projection globe");
  // The larger of -lat_min and lat_max is the latitude farthest from the equator. For example, a
  // region from -70 to 60 gives 70.
  if (s.projection == Projection::kMercator && s.has_region &&
      std::max(-s.region.lat_min, s.region.lat_max) > kMercatorLatitudeLimit) {
    // The limit is shown truncated to whole degrees.
    const std::string limit = std::to_string(static_cast<int>(kMercatorLatitudeLimit));
    FailUsage("plot", "--region '" + s.region_text + "': a Mercator map reaches latitudes -" +
                          limit + ".." + limit +
                          ", as far as the Mercator ordinates of the map tables go "
                          "(--projection plain shows the poles)");
  }
  // When both --style and --background are given, only --style is named.
  if (s.format == "pic" && (!s.styles.empty() || s.background_given)) {
    FailUsage("plot", std::string(!s.styles.empty() ? "--style" : "--background") +
                          " is for PNG, SVG and PDF; a slide's lines are lit pixels on a dark "
                          "screen");
  }
}

// Takes the arguments in order. Non-options are files. The two flags are taken before OptionValue
// is asked for a value. Each valued option is checked as it comes. Checks that tie options
// together run after the walk, once the format is settled.
void ParsePlotArguments(PlotSettings& s, int argc, char** argv) {
  OptionWalk walk = MakeArgWalk(argc, argv);
  CommandArgument arg;
  while (NextArgument(walk, arg)) {
    if (!arg.is_option) {
      s.files.push_back(arg.text);
      continue;
    }
    const std::string& name = arg.name;
    if (name == "--help" || name == "-h") {
      PutText(stdout, kPlotHelp);
      Finish(kExitOk);
    }
    // Taken only without a value. "--quiet=x" falls through to OptionValue and then to the
    // unknown-option branch, and so does "--draw-only=x".
    if (name == "--quiet" && !arg.has_value) {
      SetProgressQuiet(true);
      continue;
    }
    if (name == "--draw-only" && !arg.has_value) {
      s.draw_only = true;
      s.slide_option = name;
      continue;
    }
    const std::string value = OptionValue(walk, "plot", arg);
    if (name == "-o" || name == "--output") {
      s.output = value;
    } else if (name == "--format") {
      // Lowercased before the check, so --format PNG is taken as png.
      s.format = Lower(value);
      if (!IsPlotFormat(s.format))
        FailUsage("plot", "--format wants png, svg, pdf or pic, not '" + value + "'");
    } else if (name == "--adapter") {
      // Points at a static geometry, and a later --adapter replaces an earlier one.
      const std::string adapter = Lower(value);
      if (adapter == "cga") {
        s.adapter = &kCgaGeometry;
      } else if (adapter == "hercules") {
        s.adapter = &kHerculesGeometry;
      } else {
        FailUsage("plot", "--adapter wants cga or hercules, not '" + value + "'");
      }
      s.slide_option = name;
    } else if (name == "--projection") {
      if (!ParseProjection(value, s.projection)) {
        FailUsage("plot", "unknown projection '" + value + "' (mercator, globe or plain)");
      }
    } else if (name == "--center") {
      // Only the latitude is range-checked. For example, 40,-200 is accepted as it stands.
      const std::vector<std::string> parts = SplitOptionValue(value, ',');
      if (parts.size() != 2 || !ParseOptionReal(parts[0], s.center_lat) ||
          !ParseOptionReal(parts[1], s.center_lon) || std::fabs(s.center_lat) > 90) {
        FailUsage("plot", "--center wants LAT,LON with LAT within -90..90, not '" + value + "'");
      }
      s.has_center = true;
    } else if (name == "--size") {
      // Lowercased so that 1200X800 splits too. Each side must be a whole number from 16 to 16384;
      // for example, 800.5 fails the floor test.
      const std::vector<std::string> parts = SplitOptionValue(Lower(value), 'x');
      double w = 0, h = 0;
      if (parts.size() != 2 || !ParseOptionReal(parts[0], w) || !ParseOptionReal(parts[1], h) ||
          w < 16 || h < 16 || w > 16384 || h > 16384 || w != std::floor(w) || h != std::floor(h)) {
        FailUsage("plot", "--size wants WxH, whole numbers from 16 to 16384, not '" + value + "'");
      }
      s.width = static_cast<int>(w);
      s.height = static_cast<int>(h);
      s.has_size = true;
    } else if (name == "--region") {
      ParseRegion(s, value);
    } else if (name == "--grid") {
      // s.grid stays 0 when --grid is not given.
      if (!ParseOptionReal(value, s.grid) || s.grid <= 0 || s.grid > 180) {
        FailUsage("plot",
                  "--grid wants a spacing in degrees above 0 and up to 180, not '" + value + "'");
      }
    } else if (name == "--style") {
      LineStyle style;
      if (!ParseStyle(value, style)) {
        FailUsage("plot",
                  "--style wants COLOR or COLOR:WIDTH (a name or #rrggbb, width above 0), not '" +
                      value + "'");
      }
      // Styles are kept in command-line order and apply to files by position.
      s.styles.push_back(style);
    } else if (name == "--background") {
      if (!ParseColor(value, s.background)) FailUsage("plot", "unknown colour '" + value + "'");
      s.background_given = true;
    } else {
      FailUsage("plot", "unknown option " + name);
    }
  }
  if (s.files.empty()) FailUsage("plot", "no file named");
  if (s.output.empty()) {
    FailUsage("plot", "no output named (-o MAP.png, MAP.svg, MAP.pdf or MAP.PIC)");
  }
  // With no --format, the output's extension decides, lowercased so that MAP.PIC gives pic. "-"
  // has no extension, so it must name the format.
  if (s.format.empty()) {
    if (s.output == "-") FailUsage("plot", "-o - needs --format png, svg, pdf or pic");
    s.format = LowerExtension(s.output, LeadingDot::kExtension);
    if (!IsPlotFormat(s.format)) {
      FailUsage("plot",
                "the output must end in .png, .svg, .pdf or .PIC (or name --format): " + s.output);
    }
  }
  // Style i goes to file i. Files without a style get DefaultStyle in RunPlot.
  if (s.styles.size() > s.files.size()) FailUsage("plot", "more --style options than files");
  if (s.format == "pic" && s.has_size) {
    FailUsage("plot", "--size is for PNG, SVG and PDF; a slide is the adapter's whole screen");
  }
  if (s.format != "pic" && !s.slide_option.empty()) {
    FailUsage("plot", s.slide_option + " is for a slide (MAP.PIC or --format pic)");
  }
  // Runs last, when the projection and format are final whatever order the options came in.
  RefuseOptionsThatDoNotApply(s);
}

}  // namespace

// Reads every file before drawing, so DataRegion sees all points. A failed load returns
// kExitFailed at once, and no picture is written.
int RunPlot(int argc, char** argv) {
  PlotSettings s;
  ParsePlotArguments(s, argc, argv);
  std::vector<std::vector<PlotPoint>> maps(s.files.size());
  for (std::size_t i = 0; i < s.files.size(); ++i) {
    if (IsInputFile(s.output, s.files[i])) FailSameFile(s.output, s.files[i]);
    StartProgress("plot: reading " + InputLabel(s.files[i]), "points", 0);
    if (!LoadMapPoints(s.files[i], "plot", maps[i])) return kExitFailed;
  }
  EndProgress();
  PlotFrame frame;
  frame.projection = s.projection;
  frame.width = s.width;
  frame.height = s.height;
  // Computed even with --region, because the globe's default centre also comes from it. With no
  // finite point at all, it is the whole world, so the centre is 0,0.
  const Region data = DataRegion(maps);
  frame.region = s.has_region ? s.region : DefaultRegion(data, s.projection);
  if (s.projection == Projection::kGlobe) {
    // The middle of the data's extent; for example, longitudes -10..30 give 10.
    frame.center_lat = s.has_center ? s.center_lat : (data.lat_min + data.lat_max) / 2;
    frame.center_lon = s.has_center ? s.center_lon : (data.lon_min + data.lon_max) / 2;
  }
  std::vector<LineStyle> styles = s.styles;
  // Files beyond the last --style get DefaultStyle by index. For example, three files with one
  // --style give file 0 that style and files 1 and 2 DefaultStyle(1) and DefaultStyle(2).
  for (std::size_t i = styles.size(); i < maps.size(); ++i) styles.push_back(DefaultStyle(i));
  std::string error;
  // A slide takes no styles or background, which were refused earlier. It uses CGA when no
  // --adapter was given.
  const bool drawn =
      s.format == "pic"
          ? DrawMapSlide(s.output, s.adapter ? *s.adapter : kCgaGeometry, s.draw_only, frame, maps,
                         s.grid, error)
          : DrawMaps(s.output, s.format, frame, maps, styles, s.background, s.grid, error);
  // The exit code for a picture that cannot be written, with the drawing's error after the output
  // name.
  if (!drawn) Fail(kExitOutput, s.output + ": " + error);
  return kExitOk;
}
