// zmtool shape: cuts a region out of a map (raw text or map file) and brings
// its coastlines down to fewer points, keeping the stored value of every
// point it keeps.

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/IoError.h"
#include "common/OptionNumbers.h"
#include "common/OutputFile.h"
#include "common/PathParts.h"
#include "common/TextInput.h"
#include "geometry/Clip.h"
#include "geometry/Measure.h"
#include "geometry/Simplify.h"
#include "mapdata/RawConversion.h"
#include "mapdata/RawPoints.h"
#include "zmtool/DecimalText.h"
#include "zmtool/DoubleText.h"
#include "zmtool/MapReading.h"
#include "zmtool/Subcommands.h"
#include "zmtool/Tool.h"

using common::AbandonOutput;
using common::CommandArgument;
using common::ExtendedToDouble;
using common::IsInputFile;
using common::kExitFailed;
using common::kExitOk;
using common::LeadingDot;
using common::LowerExtension;
using common::NextArgument;
using common::OptionWalk;
using common::OutputFile;
using common::ParseOptionCount;
using common::ParseOptionReal;
using common::Real6;
using common::WriteOutput;
using geometry::AddPolylinePoint;
using geometry::ClipPolylines;
using geometry::DropShortestLinesForBudget;
using geometry::DropShortPolylines;
using geometry::FewestPointsKept;
using geometry::kNewPoint;
using geometry::PolylineCount;
using geometry::PolylineEnd;
using geometry::Polylines;
using geometry::SimplifyGoal;
using geometry::SimplifyMethod;
using geometry::SimplifyPolylines;
using geometry::StartPolyline;
using mapdata::AddRawPointToImage;
using mapdata::FinishMapFileImage;
using mapdata::kLatitudeSlot;
using mapdata::kLongitudeSlot;
using mapdata::MapFileImage;
using mapdata::MapForm;
using mapdata::MapPoint;
using mapdata::RawPoint;
using mapdata::SplitRawLine;
using mapdata::StartMapFileImage;
using mapdata::Zm0LongitudeField;
using mapdata::Zm2Slot;

namespace {

constexpr const char* kShapeHelp =
    "Usage: zmtool shape IN -o OUT [--clip W,S,E,N] [--simplify T | --keep-points N]\n"
    "                   [--method vw|dp] [--min-length KM]\n"
    "Cuts a region out of a map and brings its lines down to fewer points.\n"
    "IN is raw map text or a map file (ZM3, ZM2, ZM0), told by its content;\n"
    "- is standard input. OUT is raw map text, or, named *.ZM3, *.ZM2 or\n"
    "*.ZM0, a map file: the bytes the converter writes for that text. Points\n"
    "are only taken out, never moved: a point kept from raw text keeps its\n"
    "line as it was (so it converts to the same bytes), a point from a map\n"
    "file is written as the shortest text that converts back to its stored\n"
    "value. The steps run in this order:\n"
    "  --clip W,S,E,N     keep the parts of the lines inside the box from\n"
    "                     longitude W east to E and latitude S to N (degrees;\n"
    "                     W/E/S/N with slashes). A line is cut where it\n"
    "                     crosses the edge, with a new point there (the\n"
    "                     shortest text of its double), so a line that leaves\n"
    "                     the box and comes back becomes two. Longitudes are\n"
    "                     taken modulo 360: 150,-50,210,0 (or 150,-50,-150,0)\n"
    "                     is one box across the 180th meridian, and longitude\n"
    "                     -170 lies in it; a box 360 wide holds every\n"
    "                     longitude; points keep their own longitudes\n"
    "  --min-length KM    drop lines shorter than KM kilometres (along great\n"
    "                     circles on a sphere of radius 6371.0088 km)\n"
    "  --simplify T       take out every point whose rank is at most T: for\n"
    "                     vw its effective area in square degrees (degrees of\n"
    "                     longitude times degrees of latitude), for dp its\n"
    "                     distance in degrees from the line that replaces it\n"
    "  --keep-points N    take out points, lowest rank first, until at most N\n"
    "                     are left in all; when the lines' ends alone are\n"
    "                     more, the shortest lines go first (said on standard\n"
    "                     error)\n"
    "  --method vw|dp     Visvalingam-Whyatt effective area (the default) or\n"
    "                     Douglas-Peucker\n"
    "  -o OUT             the file to write (- for raw text on standard output)\n"
    "Simplifying keeps the first and last point of every line (lines that\n"
    "meet at their ends still meet) and at least four points of a closed ring,\n"
    "and never takes out a point when that would make a line cross itself.\n"
    "Two consecutive points more than 180 degrees apart in longitude are\n"
    "joined the short way, across the 180th meridian (179.5 to -179.5 is one\n"
    "degree east), in clipping, lengths and simplifying alike.\n"
    "A summary goes to standard error: lines and points in and out.\n"
    "Exit code 0, 1 for an input that cannot be read, nothing left to write, a\n"
    "budget that cannot be met or a point the output form cannot store, 2 for\n"
    "the command line, 3 when the output cannot be written.\n";

struct ShapeRun {
  std::string input, output;
  std::string input_label;  // the input in messages
  bool clip = false;
  geometry::GeoBox box;
  bool simplify = false;
  SimplifyGoal goal;
  SimplifyMethod method = SimplifyMethod::kVisvalingamWhyatt;
  bool method_given = false;
  bool min_length = false;
  double min_length_km = 0;

  bool raw_input = false;
  MapForm input_form = MapForm::kZm2;
  bool map_output = false;
  MapForm output_form = MapForm::kZm2;

  Polylines lines;
  // Raw text: each input point's line, as read (at most 80 characters).
  std::vector<char> text;
  std::vector<std::uint64_t> text_at;
  std::vector<std::uint8_t> text_size;
  // Map files: the stored fields of each input point, two a point
  // (latitude, longitude): six-byte reals for ZM2, hundredths for ZM0. ZM3
  // singles are the doubles of `lines` exactly.
  std::vector<Real6> real6;
  std::vector<std::int32_t> hundredths;

  std::uint64_t polylines_in = 0, points_in = 0, new_points = 0;
  OutputFile out;
};

const char* FormName(MapForm form) {
  return form == MapForm::kZm3 ? "ZM3" : form == MapForm::kZm2 ? "ZM2" : "ZM0";
}

std::string Extension(const std::string& path) {
  return LowerExtension(path, LeadingDot::kNoExtension);
}

bool IsMapExtension(const std::string& extension, MapForm& form) {
  if (extension == "zm3") form = MapForm::kZm3;
  if (extension == "zm2") form = MapForm::kZm2;
  if (extension == "zm0") form = MapForm::kZm0;
  return extension == "zm3" || extension == "zm2" || extension == "zm0";
}

double RealOption(OptionWalk& walk, CommandArgument& arg, double low) {
  const std::string text = OptionValue(walk, "shape", arg);
  double value = 0;
  if (!ParseOptionReal(text, value) || value < low) {
    FailUsage("shape", arg.name + " wants a number" + (low == 0 ? " of at least 0" : "") +
                           ", not '" + text + "'");
  }
  return value;
}

void ParseClipBox(ShapeRun& run, const std::string& text) {
  std::string error;
  if (!geometry::ParseGeoBox(text, run.box, error))
    FailUsage("shape", "--clip '" + text + "': " + error);
  run.clip = true;
}

void ParseShapeArguments(ShapeRun& run, int argc, char** argv) {
  OptionWalk walk = MakeArgWalk(argc, argv);
  std::vector<std::string> files;
  CommandArgument arg;
  bool budget = false, tolerance = false;
  while (NextArgument(walk, arg)) {
    if (!arg.is_option) {
      files.push_back(arg.text);
    } else if (arg.name == "-o" || arg.name == "--output") {
      run.output = OptionValue(walk, "shape", arg);
      if (run.output.empty()) FailUsage("shape", "empty output name");
    } else if (arg.name == "--clip") {
      ParseClipBox(run, OptionValue(walk, "shape", arg));
    } else if (arg.name == "--simplify") {
      run.goal.tolerance = RealOption(walk, arg, 0);
      tolerance = true;
    } else if (arg.name == "--keep-points") {
      const std::string text = OptionValue(walk, "shape", arg);
      if (!ParseOptionCount(text, run.goal.keep_points) || run.goal.keep_points == 0)
        FailUsage("shape", "--keep-points wants a count of at least 1, not '" + text + "'");
      budget = true;
    } else if (arg.name == "--method") {
      const std::string text = OptionValue(walk, "shape", arg);
      if (text != "vw" && text != "dp")
        FailUsage("shape", "--method is vw or dp, not '" + text + "'");
      run.method =
          text == "vw" ? SimplifyMethod::kVisvalingamWhyatt : SimplifyMethod::kDouglasPeucker;
      run.method_given = true;
    } else if (arg.name == "--min-length") {
      run.min_length_km = RealOption(walk, arg, 0);
      run.min_length = true;
    } else if (arg.name == "--help" || arg.name == "-h") {
      PutText(stdout, kShapeHelp);
      Finish(kExitOk);
    } else {
      FailUsage("shape", "unknown option " + arg.name);
    }
  }
  if (budget && tolerance) FailUsage("shape", "--simplify and --keep-points exclude each other");
  if (run.method_given && !budget && !tolerance)
    FailUsage("shape", "--method goes with --simplify or --keep-points");
  run.simplify = budget || tolerance;
  run.goal.budget = budget;
  if (files.size() != 1)
    FailUsage("shape", files.empty() ? "no file named" : "shape takes one file");
  if (run.output.empty()) FailUsage("shape", "no output named (-o OUT)");
  run.input = files[0];
  run.map_output = run.output != "-" && IsMapExtension(Extension(run.output), run.output_form);
}

// Raw map text has no place for an infinity or a NaN, and geometry none
// for them either.
void RefuseNonFinite(const ShapeRun& run, double lon, double lat) {
  if (std::isfinite(lon) && std::isfinite(lat)) return;
  Fail(kExitFailed, run.input_label + ": point " + std::to_string(run.lines.lon.size() + 1) +
                        ": a latitude or longitude that is no finite number");
}

void TakeInputPoint(ShapeRun& run, bool starts_polyline, double lon, double lat) {
  RefuseNonFinite(run, lon, lat);
  // The first point starts a polyline whatever its flag says.
  if (starts_polyline || run.lines.starts.empty()) StartPolyline(run.lines);
  AddPolylinePoint(run.lines, lon, lat, static_cast<std::int64_t>(run.lines.lon.size()));
}

// Every point of the input: a raw point with its line, as the converter's
// own reading takes it (so the points are those it would convert), or a
// map point with its stored fields.
void ReadShapeInput(ShapeRun& run) {
  OpenedFile opened;
  if (!OpenAndDetect(run.input, opened, RawTextInput::kTaken)) Finish(kExitFailed);
  run.input_label = opened.file.name;
  if (opened.kind != FileKind::kRawText && !IsMapKind(opened.kind))
    Fail(kExitFailed, WrongKindMessage(opened, "shape", RawTextInput::kTaken));
  run.raw_input = opened.kind == FileKind::kRawText;
  if (!run.raw_input) run.input_form = MapFormOf(opened.kind);
  InputPointSink sink;
  sink.raw_point = [&run](const RawPoint& point, std::string_view line) {
    run.text_at.push_back(run.text.size());
    run.text_size.push_back(static_cast<std::uint8_t>(line.size()));
    run.text.insert(run.text.end(), line.begin(), line.end());
    TakeInputPoint(run, point.starts_polyline, ExtendedToDouble(point.longitude),
                   ExtendedToDouble(point.latitude));
  };
  sink.map_point = [&run](const unsigned char* r, const MapPoint& point) {
    switch (run.input_form) {
      case MapForm::kZm3:
        break;
      case MapForm::kZm2:
        run.real6.push_back(Zm2Slot(r, kLatitudeSlot));
        run.real6.push_back(Zm2Slot(r, kLongitudeSlot));
        break;
      case MapForm::kZm0:
        run.hundredths.push_back(point.zm0_latitude);
        run.hundredths.push_back(Zm0LongitudeField(r));
        break;
    }
    TakeInputPoint(run, point.starts_polyline, ExtendedToDouble(point.longitude),
                   ExtendedToDouble(point.latitude));
  };
  std::string message;
  if (!ReadInputPoints(opened, sink, message)) Fail(kExitFailed, message);
}

// The text of output point j: its input line, the shortest text of its
// stored values, or for a new point the shortest text of its doubles. A
// raw line is copied whole, comment and all: it reads as the same point
// wherever it stands, except a line that is empty or begins with a blank,
// which is a point only at the start of a polyline. Such a line never
// moves: a kept point starts a line in the output only if it started one
// in the input or follows a new point, and clipping and simplifying never
// put a point that started a line after another.
void PointText(const ShapeRun& run, std::size_t j, std::string& line) {
  const std::int64_t origin = run.lines.origin[j];
  const double lat = run.lines.lat[j], lon = run.lines.lon[j];
  if (origin == kNewPoint) {
    line = DoubleText(lat) + ' ' + DoubleText(lon);
    return;
  }
  const std::size_t k = static_cast<std::size_t>(origin);
  if (run.raw_input) {
    line.assign(run.text.data() + run.text_at[k], run.text_size[k]);
    return;
  }
  switch (run.input_form) {
    case MapForm::kZm3:
      line = SingleText(static_cast<float>(lat)) + ' ' + SingleText(static_cast<float>(lon));
      break;
    case MapForm::kZm2:
      line = Real6Text(run.real6[2 * k]) + ' ' + Real6Text(run.real6[2 * k + 1]);
      break;
    case MapForm::kZm0:
      line =
          HundredthsText(run.hundredths[2 * k]) + ' ' + HundredthsText(run.hundredths[2 * k + 1]);
      break;
  }
}

void OpenShapeOutput(ShapeRun& run) {
  if (IsInputFile(run.output, run.input)) FailSameFile(run.output, run.input);
  OpenToolOutput(run.out, run.output);
}

void CommitShapeOutput(ShapeRun& run) {
  CommitToolOutput(run.out, run.output);
}

// Raw text: CR LF line ends and an empty line between polylines, as the
// converter and the other subcommands write it. A map file: each line read
// back as the converter reads it and stored by its rules, so the bytes are
// those it writes for the text.
void WriteShapedLines(ShapeRun& run) {
  const Polylines& lines = run.lines;
  MapFileImage image;
  if (run.map_output) StartMapFileImage(image, run.output_form);
  std::string text, line;
  for (std::size_t k = 0; k < lines.starts.size(); ++k) {
    if (k > 0 && !run.map_output) text += "\r\n";
    for (std::size_t j = lines.starts[k]; j < PolylineEnd(lines, k); ++j) {
      const bool starts = j == lines.starts[k];
      PointText(run, j, line);
      if (run.map_output) {
        RawPoint point;
        point.starts_polyline = starts;
        SplitRawLine(line, point);
        if (!AddRawPointToImage(image, point)) {
          AbandonOutput(run.out);
          Fail(kExitFailed, run.output + ": point " + std::to_string(j + 1) + " (\"" + line +
                                "\") cannot be stored in a " + FormName(run.output_form) + " file");
        }
        continue;
      }
      text += line;
      text += "\r\n";
      if (text.size() >= (1 << 16)) {
        WriteOutput(run.out, text);
        text.clear();
      }
    }
  }
  if (run.map_output) {
    FinishMapFileImage(image);
    WriteOutput(run.out, image.bytes.data(), image.bytes.size());
  } else {
    WriteOutput(run.out, text);
  }
}

std::string Count(std::uint64_t n, const char* noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

void ShapeLines(ShapeRun& run) {
  std::string error;
  if (run.clip) {
    Polylines clipped;
    if (!ClipPolylines(run.lines, run.box, clipped, error))
      Fail(kExitFailed, run.input_label + ": " + error);
    run.lines = std::move(clipped);
  }
  if (run.min_length) DropShortPolylines(run.lines, run.min_length_km);
  if (run.simplify && run.goal.budget) {
    const std::uint64_t fewest = FewestPointsKept(run.lines);
    if (const std::uint64_t dropped = DropShortestLinesForBudget(run.lines, run.goal.keep_points))
      Complain("shape: --keep-points " + std::to_string(run.goal.keep_points) +
               ": the lines' ends alone are " + std::to_string(fewest) + "; dropped " +
               Count(dropped, "line") + ", the shortest");
  }
  if (run.simplify && !SimplifyPolylines(run.lines, run.method, run.goal, error))
    Fail(kExitFailed, "shape: --keep-points " + std::to_string(run.goal.keep_points) + ": " +
                          error + "; --min-length drops short lines first");
  for (std::int64_t origin : run.lines.origin) run.new_points += origin == kNewPoint ? 1 : 0;
}

}  // namespace

int RunShape(int argc, char** argv) {
  ShapeRun run;
  ParseShapeArguments(run, argc, argv);
  ReadShapeInput(run);
  run.polylines_in = PolylineCount(run.lines);
  run.points_in = run.lines.lon.size();
  ShapeLines(run);
  // Raw map text without points reads as one point at 0,0, and a map file
  // always holds a point.
  if (run.lines.lon.empty()) {
    Fail(kExitFailed, run.input_label + ": no points are left to write" +
                          (run.clip ? " (none lies in the box?)" : ""));
  }
  OpenShapeOutput(run);
  WriteShapedLines(run);
  CommitShapeOutput(run);
  std::string summary = "shape: " + Count(run.polylines_in, "polyline") + ", " +
                        Count(run.points_in, "point") + " in; " +
                        Count(PolylineCount(run.lines), "polyline") + ", " +
                        Count(run.lines.lon.size(), "point") + " out";
  if (run.new_points > 0)
    summary += " (" + std::to_string(run.new_points) + " new at the box's edges)";
  Complain(summary);
  return kExitOk;
}
