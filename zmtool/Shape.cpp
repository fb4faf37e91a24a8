// zmtool shape: cuts a region out of a map (raw text or map file) and brings
// its coastlines down to fewer points, keeping the stored value of every
// point it keeps.

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/IoError.h"
#include "common/OptionNumbers.h"
#include "common/OutputFile.h"
#include "common/PathParts.h"
#include "common/Progress.h"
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
using common::AdvanceProgress;
using common::CommandArgument;
using common::EndProgress;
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
using common::SetProgressQuiet;
using common::StartProgress;
using common::StepProgress;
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
    "  --quiet            no progress line on a terminal during long work\n"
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
  // Raw text, ZM2 and ZM0 inputs are read a second time while the output
  // is written, for the texts of the points kept (standard input is read
  // from its copy): no text or stored field is held for a point. ZM3
  // singles are the doubles of `lines` exactly and need no second read.
  bool read_again = false;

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
    } else if (arg.name == "--quiet") {
      SetProgressQuiet(true);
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
  run.read_again = run.raw_input || run.input_form != MapForm::kZm3;
  // A map file's points are its records; raw text's are counted as read.
  StartProgress("shape: reading " + run.input_label, "points",
                run.raw_input ? 0 : opened.file.size / RecordSize(run.input_form));
  InputPointSink sink;
  sink.raw_point = [&run](const RawPoint& point, std::string_view) {
    TakeInputPoint(run, point.starts_polyline, ExtendedToDouble(point.longitude),
                   ExtendedToDouble(point.latitude));
    AdvanceProgress(run.lines.lon.size());
  };
  sink.map_point = [&run](const unsigned char*, const MapPoint& point) {
    TakeInputPoint(run, point.starts_polyline, ExtendedToDouble(point.longitude),
                   ExtendedToDouble(point.latitude));
    AdvanceProgress(run.lines.lon.size());
  };
  std::string message;
  if (!ReadInputPoints(opened, sink, message)) Fail(kExitFailed, message);
  EndProgress();
}

// The text of output point j read from its doubles: the shortest text of
// a new point's doubles, or of a ZM3 point's singles (they are its doubles
// exactly).
std::string PointText(const ShapeRun& run, std::size_t j) {
  const double lat = run.lines.lat[j], lon = run.lines.lon[j];
  if (run.lines.origin[j] == kNewPoint) return DoubleText(lat) + ' ' + DoubleText(lon);
  return SingleText(static_cast<float>(lat)) + ' ' + SingleText(static_cast<float>(lon));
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
// those it writes for the text. Points are put in their order, each with
// its text.
class ShapedWriter {
 public:
  explicit ShapedWriter(ShapeRun& run) : run_(run) {
    if (run.map_output) StartMapFileImage(image_, run.output_form);
  }

  void Put(std::size_t j, const std::string& line) {
    AdvanceProgress(j + 1);
    const Polylines& lines = run_.lines;
    const bool starts = line_ < lines.starts.size() && j == lines.starts[line_];
    if (starts) ++line_;
    if (run_.map_output) {
      RawPoint point;
      point.starts_polyline = starts;
      SplitRawLine(line, point);
      if (!AddRawPointToImage(image_, point)) {
        AbandonOutput(run_.out);
        Fail(kExitFailed, run_.output + ": point " + std::to_string(j + 1) + " (\"" + line +
                              "\") cannot be stored in a " + FormName(run_.output_form) + " file");
      }
      return;
    }
    if (starts && j > 0) text_ += "\r\n";
    text_ += line;
    text_ += "\r\n";
    if (text_.size() >= (1 << 16)) {
      WriteOutput(run_.out, text_);
      text_.clear();
    }
  }

  void Finish() {
    if (run_.map_output) {
      FinishMapFileImage(image_);
      WriteOutput(run_.out, image_.bytes.data(), image_.bytes.size());
    } else {
      WriteOutput(run_.out, text_);
    }
  }

 private:
  ShapeRun& run_;
  MapFileImage image_;
  std::string text_;
  std::size_t line_ = 0;  // the next line to start
};

void WriteHeldLines(ShapeRun& run) {
  ShapedWriter writer(run);
  for (std::size_t j = 0; j < run.lines.lon.size(); ++j) writer.Put(j, PointText(run, j));
  writer.Finish();
}

// The text of a point of a ZM2 or ZM0 file: the shortest text of its
// stored fields. A raw point's text is its line, copied whole, comment and
// all: it reads as the same point wherever it stands, except a line that
// is empty or begins with a blank, which is a point only at the start of a
// polyline. Such a line never moves: a kept point starts a line in the
// output only if it started one in the input or follows a new point, and
// clipping and simplifying never put a point that started a line after
// another.
std::string StoredFieldsText(MapForm form, const unsigned char* r, const MapPoint& point) {
  if (form == MapForm::kZm2)
    return Real6Text(Zm2Slot(r, kLatitudeSlot)) + ' ' + Real6Text(Zm2Slot(r, kLongitudeSlot));
  return HundredthsText(point.zm0_latitude) + ' ' + HundredthsText(Zm0LongitudeField(r));
}

bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Writes the output while the input is read again: an output point is put
// when its input point comes by. Output points mostly come in the order of
// the input; one that does not (clipping joins a ring's last part to its
// first) has its text held from when its input point comes by until its
// turn, so only those cost memory. A point that reads otherwise than the
// first time, or one that never comes, means the file changed meanwhile.
class ReadAgainWriter {
 public:
  explicit ReadAgainWriter(ShapeRun& run) : run_(run), writer_(run) {
    const Polylines& lines = run.lines;
    std::int64_t highest = -1;
    for (std::size_t j = 0; j < lines.origin.size(); ++j) {
      const std::int64_t origin = lines.origin[j];
      if (origin == kNewPoint) continue;
      if (origin > highest) {
        highest = origin;
      } else {
        held_.push_back({static_cast<std::uint64_t>(origin), j, {}});
      }
    }
    std::sort(held_.begin(), held_.end(), [](const Held& a, const Held& b) {
      return a.origin < b.origin || (a.origin == b.origin && a.point < b.point);
    });
    by_point_.resize(held_.size());
    for (std::size_t h = 0; h < held_.size(); ++h) by_point_[h] = h;
    std::sort(by_point_.begin(), by_point_.end(),
              [&](std::size_t a, std::size_t b) { return held_[a].point < held_[b].point; });
    PutWaiting();
  }

  // Input point `number`, read again.
  void Take(std::uint64_t number, double lon, double lat, const std::string& text) {
    const Polylines& lines = run_.lines;
    for (; hold_next_ < held_.size() && held_[hold_next_].origin == number; ++hold_next_) {
      Held& held = held_[hold_next_];
      if (!SameBits(lon, lines.lon[held.point]) || !SameBits(lat, lines.lat[held.point])) Changed();
      held.text = text;
    }
    if (next_ < lines.origin.size() && lines.origin[next_] == static_cast<std::int64_t>(number)) {
      if (!SameBits(lon, lines.lon[next_]) || !SameBits(lat, lines.lat[next_])) Changed();
      writer_.Put(next_++, text);
      PutWaiting();
    }
  }

  void Finish() {
    if (next_ < run_.lines.origin.size()) Changed();
    writer_.Finish();
  }

  [[noreturn]] void Changed() {
    AbandonOutput(run_.out);
    Fail(kExitFailed, run_.input_label + ": changed while shape read it");
  }

 private:
  struct Held {
    std::uint64_t origin;
    std::size_t point;
    std::string text;
  };

  // New points and held ones that come next.
  void PutWaiting() {
    const Polylines& lines = run_.lines;
    while (next_ < lines.origin.size()) {
      if (lines.origin[next_] == kNewPoint) {
        writer_.Put(next_, PointText(run_, next_));
      } else if (put_held_ < by_point_.size() && held_[by_point_[put_held_]].point == next_) {
        const std::size_t h = by_point_[put_held_++];
        if (h >= hold_next_) Changed();  // its input point has not come by
        Held& held = held_[h];
        writer_.Put(next_, held.text);
        std::string().swap(held.text);
      } else {
        return;
      }
      ++next_;
    }
  }

  ShapeRun& run_;
  ShapedWriter writer_;
  std::vector<Held> held_;             // by input number
  std::vector<std::size_t> by_point_;  // held_ by output point
  std::size_t hold_next_ = 0, put_held_ = 0, next_ = 0;
};

void WriteReadAgain(ShapeRun& run) {
  ReadAgainWriter writer(run);
  OpenedFile opened;
  if (!OpenAndDetect(run.input, opened, RawTextInput::kTaken)) {
    AbandonOutput(run.out);
    Finish(kExitFailed);
  }
  std::uint64_t number = 0;
  InputPointSink sink;
  sink.raw_point = [&](const RawPoint& point, std::string_view line) {
    if (!run.raw_input) writer.Changed();
    writer.Take(number++, ExtendedToDouble(point.longitude), ExtendedToDouble(point.latitude),
                std::string(line));
  };
  sink.map_point = [&](const unsigned char* r, const MapPoint& point) {
    if (opened.kind == FileKind::kRawText || MapFormOf(opened.kind) != run.input_form)
      writer.Changed();
    writer.Take(number++, ExtendedToDouble(point.longitude), ExtendedToDouble(point.latitude),
                StoredFieldsText(run.input_form, r, point));
  };
  std::string message;
  if (!ReadInputPoints(opened, sink, message)) {
    AbandonOutput(run.out);
    Fail(kExitFailed, message);
  }
  writer.Finish();
}

void WriteShapedLines(ShapeRun& run) {
  StartProgress("shape: writing " + run.output, "points", run.lines.lon.size());
  if (run.read_again) {
    WriteReadAgain(run);
  } else {
    WriteHeldLines(run);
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
  // The points taken out so far; with a budget, of how many must go.
  const std::uint64_t points = run.lines.lon.size();
  StartProgress(
      "shape: simplifying", "points out",
      run.goal.budget && points > run.goal.keep_points ? points - run.goal.keep_points : 0);
  if (run.simplify && !SimplifyPolylines(run.lines, run.method, run.goal, error))
    Fail(kExitFailed, "shape: --keep-points " + std::to_string(run.goal.keep_points) + ": " +
                          error + "; --min-length drops short lines first");
  EndProgress();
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
  EndProgress();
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
