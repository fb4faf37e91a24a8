// zmtool dump: a map file back as raw map text, or every field as a table.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/OutputFile.h"
#include "mapdata/MapInput.h"
#include "zmtool/DecimalText.h"
#include "zmtool/MapReading.h"
#include "zmtool/Subcommands.h"
#include "zmtool/Tool.h"

using common::AbandonOutput;
using common::CloseInputFile;
using common::CommandArgument;
using common::GetReal6;
using common::GetSingle;
using common::InputFile;
using common::IsInputFile;
using common::kExitFailed;
using common::kExitOk;
using common::kTrigEntries;
using common::NextArgument;
using common::OptionWalk;
using common::OutputFile;
using common::PutReal6;
using common::PutSingle;
using common::ReadAt;
using common::WriteOutput;
using mapdata::EndMapInput;
using mapdata::ForEachMapPoint;
using mapdata::HeaderRecords;
using mapdata::KeyedReal6Box;
using mapdata::KeyReal6;
using mapdata::kKeyedReal6BoxStart;
using mapdata::kLatitudeSlot;
using mapdata::kLongitudeSlot;
using mapdata::kMinLonSlot;
using mapdata::kZm0FieldBoxStart;
using mapdata::kZm0RecordSize;
using mapdata::kZm3BoxStart;
using mapdata::kZm3RecordSize;
using mapdata::MapFaultKind;
using mapdata::MapForm;
using mapdata::MapHeader;
using mapdata::MapInput;
using mapdata::MapPoint;
using mapdata::ReadMapBlock;
using mapdata::RecordFlag;
using mapdata::StartMapInput;
using mapdata::TakeIntoBox;
using mapdata::Zm0FieldBox;
using mapdata::Zm0LatitudeField;
using mapdata::Zm0LongitudeField;
using mapdata::Zm2Slot;
using mapdata::Zm2SlotAt;
using mapdata::Zm3Box;
using mapdata::Zm3Slot;
using mapdata::Zm3SlotAt;

namespace {

constexpr const char* kDumpHelp =
    "Usage: zmtool dump [--text] FILE [-o OUT]\n"
    "Writes the points of a map file (ZM3, ZM2, ZM0) as raw map text: one\n"
    "\"latitude longitude\" line per point, CR LF line ends, an empty line\n"
    "between polylines. Each number is the shortest text that the converter\n"
    "reads back into the stored value, so converting the text in the same form\n"
    "gives the same file byte for byte (for every file the converter writes;\n"
    "'zmtool check --exact' tells whether a file is one). A file without points\n"
    "or with a latitude or longitude that is not a finite number is refused.\n"
    "  --text   a plain table of every field instead, one record a line, with\n"
    "           a '#' line naming the columns (map and table files)\n"
    "  -o OUT   write to OUT (never the input file) instead of standard output;\n"
    "           - is standard output\n"
    "Exit code 0, 1 for an unreadable or unknown file, 2 for the command line,\n"
    "3 when the output cannot be written.\n";

// State of one dump run. ParseDumpArguments fills input, output and text_table, and RunDump sets
// label once the file is opened; line is rebuilt for each Emit.
struct DumpRun {
  std::string input;
  std::string label;  // the input in messages
  // "-" is standard output, kept when no -o is given.
  std::string output = "-";
  bool text_table = false;
  OutputFile out;
  std::string line;  // reused for every line
};

// What keeps the text from giving back the same bytes: told once, at the end.
struct Reproduction {
  // The text's first line always starts a polyline, so a first point without a start cannot be
  // reproduced.
  bool first_not_start = false;
  // Counts points whose flag is above 1; EmitPoint writes them like flag 0, as continuations.
  std::uint64_t odd_flags = 0;
  // Set by WriteRawPoints after all points, when the box built from them differs from the header's
  // stored box.
  bool header_differs = false;
};

// Writes run.line as built; each caller puts in its own line end (CR LF for raw text, LF for
// tables).
void Emit(DumpRun& run) {
  WriteOutput(run.out, run.line);
}

void EmitPoint(DumpRun& run, bool starts_polyline, bool first, const std::string& latitude,
               const std::string& longitude) {
  // Example: a polyline start after earlier points with texts 12.5 and 3.25 gives "\r\n12.5
  // 3.25\r\n", which leaves the empty line between polylines.
  run.line.clear();
  // The first line is a polyline start by itself; later starts follow a
  // break line.
  if (starts_polyline && !first) run.line += "\r\n";
  run.line += latitude;
  run.line += ' ';
  run.line += longitude;
  run.line += "\r\n";
  Emit(run);
}

// A read that fails halfway ends the run; the unfinished output goes.
[[noreturn]] void FailReading(DumpRun& run, int error) {
  // The partial output is abandoned before Fail ends the run, so no unfinished file is committed.
  AbandonOutput(run.out);
  // An error of 0, as TableOfTrig passes when ReadAt fails, gives the message without a strerror
  // reason.
  Fail(kExitFailed, run.label + ": cannot be read" +
                        (error != 0 ? ": " + std::string(std::strerror(error)) : ""));
}

void CheckRead(DumpRun& run, const MapInput& in) {
  // Called after a ForEachMapPoint walk, since a stream error is only recorded in the stream
  // during the walk.
  if (in.stream.error != 0) FailReading(run, in.stream.error);
}

// The points as raw text, through the map reading: each value the
// shortest text of the stored one, with a note of what keeps the text from
// giving back the same bytes.
void WriteRawPoints(DumpRun& run, MapInput& in, Reproduction& rep) {
  const MapForm form = in.header.form;
  const unsigned char* header = in.header.bytes;
  // Each box is kept in the form's own stored type, so its bytes can later be compared with the
  // header's.
  Zm3Box zm3_box = kZm3BoxStart;
  KeyedReal6Box zm2_box = kKeyedReal6BoxStart;
  Zm0FieldBox zm0_box = kZm0FieldBoxStart;
  bool first = true;
  ForEachMapPoint(in, [&](const unsigned char* r, const MapPoint& point) {
    // first is cleared at the end of every call, so only the first point is checked here.
    if (first && !point.starts_polyline) rep.first_not_start = true;
    if (point.flag > 1) ++rep.odd_flags;
    switch (form) {
      case MapForm::kZm3: {
        const float longitude = Zm3Slot(r, kLongitudeSlot), latitude = Zm3Slot(r, kLatitudeSlot);
        TakeIntoBox(zm3_box, latitude, longitude);
        // ZM3 values are singles, written with SingleText; the box takes the same floats.
        EmitPoint(run, point.starts_polyline, first, SingleText(latitude), SingleText(longitude));
        break;
      }
      case MapForm::kZm2:
        // The ZM2 box is built from KeyReal6 keys of the slot bytes, while the text is made from
        // the Zm2Slot values.
        TakeIntoBox(zm2_box, KeyReal6(Zm2SlotAt(r, kLatitudeSlot)),
                    KeyReal6(Zm2SlotAt(r, kLongitudeSlot)));
        EmitPoint(run, point.starts_polyline, first, Real6Text(Zm2Slot(r, kLatitudeSlot)),
                  Real6Text(Zm2Slot(r, kLongitudeSlot)));
        break;
      case MapForm::kZm0: {
        // ZM0 latitude comes from point.zm0_latitude as 32 bits and longitude from the 16-bit
        // field; both are hundredths, written by HundredthsText.
        const std::int16_t longitude = Zm0LongitudeField(r);
        TakeIntoBox(zm0_box, point.zm0_latitude, std::int32_t{longitude});
        EmitPoint(run, point.starts_polyline, first, HundredthsText(point.zm0_latitude),
                  HundredthsText(longitude));
        break;
      }
    }
    first = false;
  });
  // A read error ends the run here, before the header comparison is made.
  CheckRead(run, in);
  switch (form) {
    case MapForm::kZm3: {
      // Four singles in header order min_lon, min_lat, max_lon, max_lat; each PutSingle returns
      // the place after its value for the next one.
      unsigned char want[16];
      PutSingle(
          PutSingle(PutSingle(PutSingle(want, zm3_box.min_lon), zm3_box.min_lat), zm3_box.max_lon),
          zm3_box.max_lat);
      rep.header_differs = std::memcmp(want, Zm3SlotAt(header, kMinLonSlot), sizeof want) != 0;
      break;
    }
    case MapForm::kZm2: {
      // The same order as four six-byte reals, 24 bytes in all.
      unsigned char want[24];
      PutReal6(PutReal6(PutReal6(PutReal6(want, zm2_box.min_lon.bytes), zm2_box.min_lat.bytes),
                        zm2_box.max_lon.bytes),
               zm2_box.max_lat.bytes);
      rep.header_differs = std::memcmp(want, Zm2SlotAt(header, kMinLonSlot), sizeof want) != 0;
      break;
    }
    case MapForm::kZm0: {
      // The ZM0 box is kept in 32 bits; each value is narrowed to 16 bits before it is compared
      // with the header's 16-bit fields.
      const std::int32_t want[4] = {zm0_box.min_lon, zm0_box.min_lat, zm0_box.max_lon,
                                    zm0_box.max_lat};
      for (int k = 0; k < 4; ++k) {
        if (static_cast<std::int16_t>(want[k]) != in.header.zm0_fields[k])
          rep.header_differs = true;
      }
      break;
    }
  }
}

// Raw map text holds finite numbers only: gridprep would read "nan" or
// "inf" as 0. The first ZM3 record whose latitude or longitude is not
// finite, or 0 when all are. (ZM2 and ZM0 fields are always finite.)
std::uint64_t FirstNonFiniteRecord(const OpenedFile& opened, std::string& field) {
  // A second pass over the file from its start, block by block; record numbers count from 1 over
  // the records ReadMapBlock yields.
  MapInput in;
  std::string message;
  std::uint64_t record = 1, found = 0;
  if (StartMapInput(in, opened.file, MapForm::kZm3).kind != MapFaultKind::kNone)
    Fail(kExitFailed, opened.file.name + ": cannot be read");
  const unsigned char* r = nullptr;
  // Stops at the first non-finite field, or when ReadMapBlock returns 0 records; r points at the
  // first record of each block.
  for (std::size_t n; found == 0 && (n = ReadMapBlock(in, r)) != 0;) {
    for (std::size_t i = 0; i < n && found == 0; ++i, r += kZm3RecordSize, ++record) {
      const float latitude = Zm3Slot(r, kLatitudeSlot), longitude = Zm3Slot(r, kLongitudeSlot);
      // Latitude is checked first, so a record with both fields bad is reported by its latitude.
      if (!std::isfinite(latitude)) {
        found = record, field = "latitude " + SingleText(latitude);
      } else if (!std::isfinite(longitude)) {
        found = record, field = "longitude " + SingleText(longitude);
      }
    }
  }
  // A stream error during the scan ends the run with the fault message that EndMapInput gives.
  if (in.stream.error != 0) Fail(kExitFailed, MapFaultMessage(opened, EndMapInput(in)));
  return found;
}

// Text that would not convert back is refused before any is written: a file
// without points would give empty text (which converts to a point at 0,0).
void RefuseWhatTextCannotHold(const OpenedFile& opened, const MapHeader& header) {
  const std::string see = "; zmtool dump --text shows every field";
  const std::string& name = opened.file.name;
  // The point count comes from the header, so this refusal needs no reading.
  if (header.point_records == 0) {
    Fail(kExitFailed, name + ": holds no points, which raw map text cannot say" + see);
  }
  // Only ZM3 needs the finiteness scan; other forms return after the point check.
  if (header.form != MapForm::kZm3) return;
  std::string field;
  // A nonzero record number means a field was found; field then holds its name and its value text.
  if (const std::uint64_t record = FirstNonFiniteRecord(opened, field)) {
    Fail(kExitFailed, name + ": record " + std::to_string(record) + ": " + field +
                          " is not a number raw map text can hold" + see);
  }
}

// One table line: record number, flag, then each value after a single space, ending in LF.
void TableRow(DumpRun& run, std::uint64_t record, const std::string& flag,
              const std::vector<std::string>& values) {
  run.line = std::to_string(record);
  run.line += ' ';
  run.line += flag;
  for (const std::string& value : values) {
    run.line += ' ';
    run.line += value;
  }
  run.line += '\n';
  Emit(run);
}

// The header's rows say what their fields are: the box (ZM0: a corner of
// it in each of the two header records) and the two spare slots.
void TableOfHeader(DumpRun& run, const MapHeader& header) {
  const unsigned char* b = header.bytes;
  // A ZM0 header is two records, one for each corner. Each gets its own '#' column line and a row
  // numbered 0 or 1 with "-" as its flag.
  if (header.form == MapForm::kZm0) {
    const char* const corner[2] = {"min", "max"};
    for (int k = 0; k < 2; ++k) {
      const unsigned char* r = b + k * kZm0RecordSize;
      const std::int16_t lon = Zm0LongitudeField(r), lat = Zm0LatitudeField(r);
      run.line = std::string("# record - ") + corner[k] + "_lon " + corner[k] + "_lat " +
                 corner[k] + "_lon_field " + corner[k] + "_lat_field\n";
      Emit(run);
      TableRow(
          run, static_cast<std::uint64_t>(k), "-",
          {HundredthsText(lon), HundredthsText(lat), std::to_string(lon), std::to_string(lat)});
    }
    // The column line for the point rows that TableOfMap writes next; ZM0 rows carry a start
    // column of 1 or 0 in place of a pen flag.
    run.line = "# record start longitude latitude longitude_field latitude_field\n";
    Emit(run);
    return;
  }
  run.line = "# record flag min_lon min_lat max_lon max_lat spare spare\n";
  Emit(run);
  // Slots 0 to 5 of the header record, in the column order named above; the flag is read apart
  // with RecordFlag.
  std::vector<std::string> values(6);
  for (int k = 0; k < 6; ++k) {
    values[static_cast<std::size_t>(k)] =
        header.form == MapForm::kZm3 ? SingleText(Zm3Slot(b, k)) : Real6Text(Zm2Slot(b, k));
  }
  TableRow(run, 0, std::to_string(RecordFlag(b)), values);
  // ZM3 and ZM2 point rows have the same six slots, under these names.
  run.line = "# record flag longitude latitude mercator x y z\n";
  Emit(run);
}

// Every field of every record, the header's first.
void TableOfMap(DumpRun& run, MapInput& in) {
  const MapForm form = in.header.form;
  TableOfHeader(run, in.header);
  // Point rows are numbered on from the header records, whose count HeaderRecords gives for the
  // form.
  std::uint64_t record = HeaderRecords(form);
  std::vector<std::string> values;
  ForEachMapPoint(in, [&](const unsigned char* r, const MapPoint& point) {
    if (form == MapForm::kZm0) {
      // ZM0 rows show longitude and latitude in degrees, then both raw fields. The degree latitude
      // comes from point.zm0_latitude, while the raw column is Zm0LatitudeField.
      const std::int16_t lon = Zm0LongitudeField(r), lat = Zm0LatitudeField(r);
      values = {HundredthsText(lon), HundredthsText(point.zm0_latitude), std::to_string(lon),
                std::to_string(lat)};
      TableRow(run, record, point.starts_polyline ? "1" : "0", values);
    } else {
      // resize keeps the strings' storage from row to row, so only their contents are replaced.
      values.resize(6);
      for (int k = 0; k < 6; ++k) {
        values[static_cast<std::size_t>(k)] =
            form == MapForm::kZm3 ? SingleText(Zm3Slot(r, k)) : Real6Text(Zm2Slot(r, k));
      }
      TableRow(run, record, std::to_string(RecordFlag(r)), values);
    }
    ++record;
  });
  CheckRead(run, in);
}

void TableOfTrig(DumpRun& run, const InputFile& file, FileKind kind) {
  // Trig3 tables hold 4-byte singles; any other kind reaching here is read as 6-byte reals.
  const std::size_t element = kind == FileKind::kTrig3 ? 4 : 6;
  // Two arrays of kTrigEntries values each, read whole from offset 0: all ln_tan values first,
  // then all sin values.
  std::vector<unsigned char> bytes(2 * kTrigEntries * element);
  if (!ReadAt(file, 0, bytes.data(), bytes.size())) FailReading(run, 0);
  run.line = "# entry ln_tan sin\n";
  Emit(run);
  // Index i is the ln_tan of entry i, and index kTrigEntries + i is its sin.
  auto text = [&](std::size_t index) {
    const unsigned char* at = bytes.data() + index * element;
    return element == 4 ? SingleText(GetSingle(at)) : Real6Text(GetReal6(at));
  };
  for (std::size_t i = 0; i < kTrigEntries; ++i) {
    run.line = std::to_string(i) + ' ' + text(i) + ' ' + text(kTrigEntries + i) + '\n';
    Emit(run);
  }
}

void OpenDumpOutput(DumpRun& run) {
  // The same-file check comes before the output is opened, so the output is never opened over the
  // input it names.
  if (IsInputFile(run.output, run.input)) FailSameFile(run.output, run.input);
  OpenToolOutput(run.out, run.output);
}

void CloseDumpOutput(DumpRun& run) {
  CommitToolOutput(run.out, run.output);
}

void ParseDumpArguments(DumpRun& run, int argc, char** argv) {
  OptionWalk walk = MakeArgWalk(argc, argv);
  std::vector<std::string> files;
  CommandArgument arg;
  while (NextArgument(walk, arg)) {
    if (arg.is_option) {
      // --text takes no value; a --text with a value falls through to the unknown-option refusal.
      if (arg.name == "--text" && !arg.has_value) {
        run.text_table = true;
      } else if (arg.name == "-o" || arg.name == "--output") {
        run.output = OptionValue(walk, "dump", arg);
        if (run.output.empty()) FailUsage("dump", "empty output name");
      } else if (arg.name == "--help" || arg.name == "-h") {
        PutText(stdout, kDumpHelp);
        Finish(kExitOk);
      } else {
        FailUsage("dump", "unknown option " + arg.name);
      }
    } else {
      // Any argument that is not an option is a file name; exactly one is required below.
      files.push_back(arg.text);
    }
  }
  if (files.size() != 1) FailUsage("dump", files.empty() ? "no file named" : "dump takes one file");
  run.input = files[0];
}

}  // namespace

int RunDump(int argc, char** argv) {
  DumpRun run;
  ParseDumpArguments(run, argc, argv);
  OpenedFile opened;
  // Exit 1 when the file cannot be opened or told apart by its content.
  if (!OpenAndDetect(run.input, opened)) return kExitFailed;
  run.label = opened.file.name;
  // PIC files are always refused; other non-map kinds are refused only without --text.
  if (opened.kind == FileKind::kPic || (!run.text_table && !IsMapKind(opened.kind))) {
    Fail(kExitFailed, WrongKindMessage(opened, "dump", RawTextInput::kRefused) +
                          (opened.kind == FileKind::kPic ? "" : " (and table files with --text)"));
  }
  MapInput in;
  if (IsMapKind(opened.kind)) {
    std::string message;
    // Map reading starts before the output is opened, so a file refused here or by
    // RefuseWhatTextCannotHold leaves no output behind.
    if (!StartMapReading(opened, in, Wholeness::kRequired, message)) Fail(kExitFailed, message);
    if (!run.text_table) RefuseWhatTextCannotHold(opened, in.header);
  }
  OpenDumpOutput(run);
  Reproduction rep;
  // Only with --text can a non-map kind reach this point, and it is written by TableOfTrig.
  if (!IsMapKind(opened.kind)) {
    TableOfTrig(run, opened.file, opened.kind);
  } else if (run.text_table) {
    TableOfMap(run, in);
  } else {
    WriteRawPoints(run, in, rep);
  }
  // The input is closed before the output is committed; a close error abandons the output.
  if (const int error = CloseInputFile(opened.file)) FailReading(run, error);
  CloseDumpOutput(run);
  // The notes come after the output is committed and do not change the exit code, which stays 0.
  if (rep.first_not_start)
    Complain(run.label + ": the first point does not start a polyline; the text cannot say so");
  if (rep.odd_flags > 0) {
    Complain(run.label + ": " + std::to_string(rep.odd_flags) +
             " pen flags other than 0 and 1, written as continuations");
  }
  if (rep.header_differs) {
    Complain(run.label +
             ": the header is not the bounding box of the points; converting the text writes the "
             "right one");
  }
  return kExitOk;
}
