#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/InputFile.h"
#include "mapdata/MapInput.h"
#include "mapdata/RawPoints.h"
#include "zmtool/FileKinds.h"

// The one road into the subcommands: an input named on the command line
// ("-": standard input) opened and told by its content, a map file read
// through mapdata's MapInput, raw map text through the converter's own
// reading, and every message about them worded here once.

// The name that stands for standard input.
inline constexpr std::string_view kStandardInputName = "-";

// Standard input is read once, to its end, into an unnamed temporary file,
// so that it is told by its content and read by offset like any file;
// a second "-" on the command line reads the same copy.
struct OpenedFile {
  common::InputFile file;
  FileKind kind = FileKind::kUnknown;
  bool standard_input = false;
};

// The name of an input in messages and outputs: "standard input" for "-".
std::string InputLabel(const std::string& name);

// Opens and recognises an input; on failure complains ("FILE: is a
// directory") and returns false. Raw map text is refused so too, unless the
// subcommand reads it.
enum class RawTextInput { kRefused, kTaken };
bool OpenAndDetect(const std::string& name, OpenedFile& opened,
                   RawTextInput raw_text = RawTextInput::kRefused);

// "NAME: is a TRIG2 file; SUBCOMMAND reads map files (ZM3, ZM2, ZM0)" and,
// when it takes raw text, " and raw map text".
std::string WrongKindMessage(const OpenedFile& opened, std::string_view subcommand,
                             RawTextInput raw_text);

// "NAME: " and what a fault of the map reading means.
std::string MapFaultMessage(const OpenedFile& opened, const mapdata::MapFault& fault);

// Starts the reading of a map file; with `whole`, a file that is not a
// whole number of records is refused before any record is read. False with
// `message` set.
enum class Wholeness { kRequired, kTold };
bool StartMapReading(OpenedFile& opened, mapdata::MapInput& in, Wholeness whole,
                     std::string& message);

// Raw map text: reads the text to its end, handing each point with its
// line (at most 80 characters) to `step` and each physical line to
// `watcher` when given. False, with `error` set ("cannot be read: ..."),
// when it cannot be read to its end. The file is closed first and read
// again as text.
using RawLineStep = std::function<void(const mapdata::RawPoint& point, std::string_view line)>;
bool ReadRawText(OpenedFile& opened, const RawLineStep& step, std::string& error,
                 mapdata::RawLineWatcher* watcher = nullptr,
                 mapdata::RawWarnings warnings = mapdata::RawWarnings::kOnStandardError);

// Every point of a map file or of raw text, in file order: a map point
// with its record, or a raw point with its line. Whole records are
// required of a map file. Closes the file; false with `message` set
// ("NAME: ...") when it cannot be read to its end.
struct InputPointSink {
  std::function<void(const unsigned char* record, const mapdata::MapPoint& point)> map_point;
  std::function<void(const mapdata::RawPoint& point, std::string_view line)> raw_point;
};
bool ReadInputPoints(OpenedFile& opened, const InputPointSink& sink, std::string& message);
