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
#include "zmtool/DecimalText.h"
#include "zmtool/Subcommands.h"
#include "zmtool/Tool.h"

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

struct DumpRun {
  std::string input;
  std::string output = "-";
  bool text_table = false;
  OutputFile out;
  std::string line;  // reused for every line
};

// What keeps the text from giving back the same bytes: told once, at the end.
struct Reproduction {
  bool first_not_start = false;
  std::uint64_t odd_flags = 0;
  bool header_differs = false;
};

void Emit(DumpRun& run) {
  WriteOutput(run.out, run.line);
}

void EmitPoint(DumpRun& run, bool starts_polyline, bool first, const std::string& latitude,
               const std::string& longitude) {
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
  AbandonOutput(run.out);
  Fail(kExitUnsound, run.input + ": cannot be read" +
                         (error != 0 ? ": " + std::string(std::strerror(error)) : ""));
}

void CheckRead(DumpRun& run, const RecordStream& stream) {
  if (stream.error != 0) FailReading(run, stream.error);
}

void RawZm3(DumpRun& run, const InputFile& file, const MapHeader& header, Reproduction& rep) {
  Zm3Box box = kZm3BoxStart;
  bool first = true;
  RecordStream stream;
  ForEachRecord(stream, file, kZm3RecordSize, 1, [&](const unsigned char* r) {
    const float longitude = GetSingle(r + 1), latitude = GetSingle(r + 5);
    if (first && r[0] != 1) rep.first_not_start = true;
    if (r[0] > 1) ++rep.odd_flags;
    TakeIntoBox(box, latitude, longitude);
    EmitPoint(run, r[0] == 1, first, SingleText(latitude), SingleText(longitude));
    first = false;
  });
  CheckRead(run, stream);
  unsigned char want[16];
  PutSingle(PutSingle(PutSingle(PutSingle(want, box.min_lon), box.min_lat), box.max_lon),
            box.max_lat);
  rep.header_differs = std::memcmp(want, header.bytes + 1, sizeof want) != 0;
}

void RawZm2(DumpRun& run, const InputFile& file, const MapHeader& header, Reproduction& rep) {
  KeyedReal6Box box = kKeyedReal6BoxStart;
  bool first = true;
  RecordStream stream;
  ForEachRecord(stream, file, kZm2RecordSize, 1, [&](const unsigned char* r) {
    if (first && r[0] != 1) rep.first_not_start = true;
    if (r[0] > 1) ++rep.odd_flags;
    TakeIntoBox(box, KeyReal6(r + 7), KeyReal6(r + 1));
    EmitPoint(run, r[0] == 1, first, Real6Text(GetReal6(r + 7)), Real6Text(GetReal6(r + 1)));
    first = false;
  });
  CheckRead(run, stream);
  unsigned char want[24];
  PutReal6(
      PutReal6(PutReal6(PutReal6(want, box.min_lon.bytes), box.min_lat.bytes), box.max_lon.bytes),
      box.max_lat.bytes);
  rep.header_differs = std::memcmp(want, header.bytes + 1, sizeof want) != 0;
}

void RawZm0(DumpRun& run, const InputFile& file, const MapHeader& header, Reproduction& rep) {
  Zm0FieldBox box = kZm0FieldBoxStart;
  bool first = true;
  RecordStream stream;
  ForEachRecord(stream, file, kZm0RecordSize, 2, [&](const unsigned char* r) {
    const Zm0Latitude latitude = ReadZm0Latitude(GetI16Le(r + 2), header, first);
    const std::int16_t longitude = GetI16Le(r);
    if (first && !latitude.starts_polyline) rep.first_not_start = true;
    TakeIntoBox(box, latitude.hundredths, std::int32_t{longitude});
    EmitPoint(run, latitude.starts_polyline, first, HundredthsText(latitude.hundredths),
              HundredthsText(longitude));
    first = false;
  });
  CheckRead(run, stream);
  const std::int32_t want[4] = {box.min_lon, box.min_lat, box.max_lon, box.max_lat};
  for (int k = 0; k < 4; ++k) {
    if (static_cast<std::int16_t>(want[k]) != header.zm0_fields[k]) rep.header_differs = true;
  }
}

// Raw map text holds finite numbers only: gridprep would read "nan" or
// "inf" as 0. The first ZM3 record whose latitude or longitude is not
// finite, or 0 when all are. (ZM2 and ZM0 fields are always finite.)
std::uint64_t FirstNonFiniteRecord(const InputFile& file, std::string& field) {
  std::uint64_t record = 1, found = 0;
  RecordStream stream;
  ForEachRecord(stream, file, kZm3RecordSize, 1, [&](const unsigned char* r) {
    if (found == 0 && !std::isfinite(GetSingle(r + 5))) {
      found = record, field = "latitude " + SingleText(GetSingle(r + 5));
    } else if (found == 0 && !std::isfinite(GetSingle(r + 1))) {
      found = record, field = "longitude " + SingleText(GetSingle(r + 1));
    }
    ++record;
  });
  if (stream.error != 0) Fail(kExitUnsound, file.name + ": cannot be read");
  return found;
}

// Text that would not convert back is refused before any is written: a file
// without points would give empty text (which converts to a point at 0,0).
void RefuseWhatTextCannotHold(const InputFile& file, const MapHeader& header) {
  const std::string see = "; zmtool dump --text shows every field";
  if (header.point_records == 0) {
    Fail(kExitUnsound, file.name + ": holds no points, which raw map text cannot say" + see);
  }
  if (header.form != MapForm::kZm3) return;
  std::string field;
  if (const std::uint64_t record = FirstNonFiniteRecord(file, field)) {
    Fail(kExitUnsound, file.name + ": record " + std::to_string(record) + ": " + field +
                           " is not a number raw map text can hold" + see);
  }
}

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

void TableOfMap(DumpRun& run, const InputFile& file, MapForm form) {
  const std::size_t size = RecordSize(form);
  MapHeader header;
  if (!ReadMapHeader(file, form, header)) FailReading(run, 0);
  run.line = form == MapForm::kZm0
                 ? "# record start longitude latitude longitude_field latitude_field\n"
                 : "# record flag longitude latitude mercator x y z\n";
  Emit(run);
  std::uint64_t record = 0;
  std::vector<std::string> values(6);
  RecordStream stream;
  ForEachRecord(stream, file, size, 0, [&](const unsigned char* r) {
    if (form == MapForm::kZm0) {
      const std::int16_t lon = GetI16Le(r), lat = GetI16Le(r + 2);
      values.resize(4);
      if (record < 2) {
        values = {HundredthsText(lon), HundredthsText(lat), std::to_string(lon),
                  std::to_string(lat)};
        TableRow(run, record, "-", values);
      } else {
        const Zm0Latitude reading = ReadZm0Latitude(lat, header, record == 2);
        values = {HundredthsText(lon), HundredthsText(reading.hundredths), std::to_string(lon),
                  std::to_string(lat)};
        TableRow(run, record, reading.starts_polyline ? "1" : "0", values);
      }
      ++record;
      return;
    }
    values.resize(6);
    for (int k = 0; k < 6; ++k) {
      values[k] = form == MapForm::kZm3 ? SingleText(GetSingle(r + 1 + 4 * k))
                                        : Real6Text(GetReal6(r + 1 + 6 * k));
    }
    TableRow(run, record, std::to_string(r[0]), values);
    ++record;
  });
  CheckRead(run, stream);
}

void TableOfTrig(DumpRun& run, const InputFile& file, FileKind kind) {
  const std::size_t element = kind == FileKind::kTrig3 ? 4 : 6;
  std::vector<unsigned char> bytes(2 * kTrigEntries * element);
  if (!ReadAt(file, 0, bytes.data(), bytes.size())) FailReading(run, 0);
  run.line = "# entry ln_tan sin\n";
  Emit(run);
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
  if (!OpenAndDetect(run.input, opened)) return kExitUnsound;
  const InputFile& file = opened.file;
  if (opened.kind == FileKind::kPic || (!run.text_table && !IsMapKind(opened.kind))) {
    Fail(kExitUnsound, run.input + ": is a " + FileKindName(opened.kind) +
                           " file; dump reads map files" +
                           (opened.kind == FileKind::kPic ? "" : " (and table files with --text)"));
  }
  if (IsMapKind(opened.kind)) {
    const MapForm form = MapFormOf(opened.kind);
    MapHeader header;
    if (!ReadMapHeader(file, form, header)) Fail(kExitUnsound, run.input + ": cannot be read");
    if (!header.complete || file.size % RecordSize(form) != 0) {
      Fail(kExitUnsound, run.input + ": is not a whole number of " +
                             std::to_string(RecordSize(form)) + "-byte records (truncated?)");
    }
    if (!run.text_table) RefuseWhatTextCannotHold(file, header);
  }
  OpenDumpOutput(run);
  Reproduction rep;
  if (run.text_table) {
    if (IsMapKind(opened.kind)) {
      TableOfMap(run, file, MapFormOf(opened.kind));
    } else {
      TableOfTrig(run, file, opened.kind);
    }
  } else {
    MapHeader header;
    if (!ReadMapHeader(file, MapFormOf(opened.kind), header)) FailReading(run, 0);
    switch (header.form) {
      case MapForm::kZm3:
        RawZm3(run, file, header, rep);
        break;
      case MapForm::kZm2:
        RawZm2(run, file, header, rep);
        break;
      case MapForm::kZm0:
        RawZm0(run, file, header, rep);
        break;
    }
  }
  if (const int error = CloseInputFile(opened.file)) FailReading(run, error);
  CloseDumpOutput(run);
  if (rep.first_not_start)
    Complain(run.input + ": the first point does not start a polyline; the text cannot say so");
  if (rep.odd_flags > 0) {
    Complain(run.input + ": " + std::to_string(rep.odd_flags) +
             " pen flags other than 0 and 1, written as continuations");
  }
  if (rep.header_differs) {
    Complain(run.input +
             ": the header is not the bounding box of the points; converting the text writes the "
             "right one");
  }
  return kExitOk;
}
