// zmtool info: what a file is and what it holds.

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "mapdata/MapInput.h"
#include "zmtool/DecimalText.h"
#include "zmtool/MapReading.h"
#include "zmtool/PicFiles.h"
#include "zmtool/RawText.h"
#include "zmtool/Subcommands.h"
#include "zmtool/Tool.h"
#include "zmtool/TrigTables.h"

using common::CloseInputFile;
using common::CommandArgument;
using common::Extended;
using common::ExtendedFromDouble;
using common::ExtendedFromInt64;
using common::ExtendedToDouble;
using common::ExtendedToFloat;
using common::ExtendedToReal6;
using common::GetReal6;
using common::kExitFailed;
using common::kExitOk;
using common::NextArgument;
using common::OptionWalk;
using common::Real6;
using common::Real6ToExtended;
using mapdata::EndMapInput;
using mapdata::HeaderRecords;
using mapdata::kDerivedSlots;
using mapdata::KeyedReal6Box;
using mapdata::KeyReal6;
using mapdata::kKeyedReal6BoxStart;
using mapdata::kLatitudeSlot;
using mapdata::kLongitudeSlot;
using mapdata::kMaxLatSlot;
using mapdata::kMaxLonSlot;
using mapdata::kMercatorSlot;
using mapdata::kMinLatSlot;
using mapdata::kMinLonSlot;
using mapdata::kZm0FieldBoxStart;
using mapdata::kZm3BoxStart;
using mapdata::MapFaultKind;
using mapdata::MapForm;
using mapdata::MapHeader;
using mapdata::MapInput;
using mapdata::ReadMapBlock;
using mapdata::ReadNextZm0Latitude;
using mapdata::Real6OrderKey;
using mapdata::RecordFlag;
using mapdata::RecordSize;
using mapdata::TakeIntoBox;
using mapdata::Zm0FieldBox;
using mapdata::Zm0Latitude;
using mapdata::Zm0LongitudeField;
using mapdata::Zm2Slot;
using mapdata::Zm2SlotAt;
using mapdata::Zm3Box;
using mapdata::Zm3Slot;

namespace {

using nlohmann::json;

// RunInfo prints this for --help or -h and then exits 0, whatever other arguments were given.
constexpr const char* kInfoHelp =
    "Usage: zmtool info [--json] FILE...\n"
    "Tells the kind of each file (ZM3, ZM2, ZM0 map file, TRIG2.BIN or TRIG3.BIN\n"
    "table file, PIC file, raw map text), recognised from its content and size.\n"
    "Map files: record count, polylines and points, the bounding box from the\n"
    "header and the one recomputed from the records, the range of each derived\n"
    "value. Table files: entries and the largest difference from the correctly\n"
    "rounded values. PIC files: pictures and adapter. Raw map text (*.ZM1), read\n"
    "as gridprep reads it: lines, points and polylines, the box of the values,\n"
    "and the lines with a value stored as 0 (their warnings go to standard error).\n"
    "FILE - is standard input.\n"
    "  --json   one JSON object per file, one per line\n"
    "Exit code 0, or 1 when a file cannot be read, is of no known kind or is\n"
    "not a whole number of records.\n";

// A stored value: its exact value and the shortest text that gives it back.
struct Stored {
  // The JSON output converts this exact value to a double, and the text output prints text
  // instead, so the digits in the two outputs can differ.
  Extended value{};
  std::string text;
};

// The single widens to double exactly, so value holds just what the file stored, and text is the
// shortest text that reads back as that single.
Stored FromSingle(float value) {
  return {ExtendedFromDouble(value), SingleText(value)};
}
// The six-byte real is held exactly, and its text reads back to the same six bytes.
Stored FromReal6(const Real6& value) {
  return {Real6ToExtended(value), Real6Text(value)};
}
// The field counts hundredths of a degree; for example, -12345 gives the value -123.45, divided in
// Extended precision.
Stored FromHundredths(std::int32_t hundredths) {
  return {ExtendedFromInt64(hundredths) / ExtendedFromInt64(100), HundredthsText(hundredths)};
}

// Used both for the box stored in the header and for the box computed from the point records, so
// the two can be printed side by side.
struct Box {
  Stored min_lon, min_lat, max_lon, max_lat;
};

// any stays false when no record gave a value, and the output then leaves this range out
// altogether.
struct Range {
  bool any = false;
  Stored min, max;
};

// InfoOnMap fills this in a fixed order. It copies the header and takes its box, then one Scan
// function fills the counts, the records box and the derived ranges. The trailing bytes and the
// read error come from the stream once the scan has ended.
struct MapStats {
  MapHeader header;
  std::uint64_t points = 0, polylines = 0, trailing_bytes = 0;
  Box header_box, records_box;
  // ZM0 fills none of these, so each keeps any false.
  Range derived[4];  // Mercator ordinate, x, y, z
  int read_error = 0;
};

// The order matches derived[] and the record slots read from kMercatorSlot + k.
const char* const kDerivedNames[4] = {"mercator", "x", "y", "z"};

// Singles: NaN takes part in no comparison, as in the writer's box.
struct SingleRange {
  bool any = false;
  float min = 0, max = 0;
  // The first value that is not NaN sets both bounds, because any is still false. For example,
  // Take(3), Take(NaN) and Take(-1) leave min -1 and max 3. Values that are all NaN leave any
  // false.
  void Take(float v) {
    if (std::isnan(v)) return;
    if (!any || v < min) min = v;
    if (!any || v > max) max = v;
    any = true;
  }
};

// Bounds are compared by Real6OrderKey integers rather than by converted values. min and max keep
// the bytes of the record that set each key, so the exact stored value is what is printed.
struct Real6Range {
  bool any = false;
  std::int64_t min_key = 0, max_key = 0;
  const unsigned char* min_at = nullptr;
  const unsigned char* max_at = nullptr;
  Real6 min{}, max{};
};

// The point records block by block, each handed to `each`: info's scans
// run on the bytes.
template <typename Each>
void ForEachPointRecord(MapInput& in, MapStats& stats, Each each) {
  // All records of a form have one size. ReadMapBlock returns how many records its block holds and
  // points r at the first; a return of 0 ends the loop.
  const std::size_t size = RecordSize(in.header.form);
  const unsigned char* r = nullptr;
  for (std::size_t n; (n = ReadMapBlock(in, r)) != 0;) {
    stats.points += n;
    // r moves on by one record each step, and the next ReadMapBlock call sets it again.
    for (std::size_t i = 0; i < n; ++i, r += size) each(r);
  }
  // These are read only after the last block, so they describe the stream as reading ended.
  stats.trailing_bytes = in.stream.trailing_bytes;
  stats.read_error = in.stream.error;
}

void ScanZm3(MapInput& in, MapStats& stats) {
  Zm3Box box = kZm3BoxStart;
  SingleRange ranges[4];
  ForEachPointRecord(in, stats, [&](const unsigned char* r) {
    // A flag of 1 marks a record that starts a polyline; the bool adds 0 or 1.
    stats.polylines += RecordFlag(r) == 1;
    TakeIntoBox(box, Zm3Slot(r, kLatitudeSlot), Zm3Slot(r, kLongitudeSlot));
    for (int k = 0; k < kDerivedSlots; ++k) ranges[k].Take(Zm3Slot(r, kMercatorSlot + k));
  });
  // With no point records the box keeps the kZm3BoxStart bounds. The text output then leaves the
  // records box out, and the JSON output gives it as null.
  stats.records_box = {FromSingle(box.min_lon), FromSingle(box.min_lat), FromSingle(box.max_lon),
                       FromSingle(box.max_lat)};
  for (int k = 0; k < 4; ++k) {
    stats.derived[k] = {ranges[k].any, FromSingle(ranges[k].min), FromSingle(ranges[k].max)};
  }
}

void ScanZm2(MapInput& in, MapStats& stats) {
  KeyedReal6Box box = kKeyedReal6BoxStart;
  Real6Range ranges[4];
  ForEachPointRecord(in, stats, [&](const unsigned char* r) {
    stats.polylines += RecordFlag(r) == 1;
    // The box is kept on ordering keys. Their bytes are turned into values only after the scan, in
    // the records_box assignment below.
    TakeIntoBox(box, KeyReal6(Zm2SlotAt(r, kLatitudeSlot)), KeyReal6(Zm2SlotAt(r, kLongitudeSlot)));
    for (int k = 0; k < kDerivedSlots; ++k) {
      Real6Range& range = ranges[k];
      const unsigned char* value = Zm2SlotAt(r, kMercatorSlot + k);
      const std::int64_t key = Real6OrderKey(value);
      // The comma operator updates the key and the stored bytes together. While any is false, the
      // first record sets both min and max.
      if (!range.any || key < range.min_key) range.min_key = key, range.min = GetReal6(value);
      if (!range.any || key > range.max_key) range.max_key = key, range.max = GetReal6(value);
      range.any = true;
    }
  });
  stats.records_box = {FromReal6(box.min_lon.bytes), FromReal6(box.min_lat.bytes),
                       FromReal6(box.max_lon.bytes), FromReal6(box.max_lat.bytes)};
  for (int k = 0; k < 4; ++k) {
    stats.derived[k] = {ranges[k].any, FromReal6(ranges[k].min), FromReal6(ranges[k].max)};
  }
}

void ScanZm0(MapInput& in, MapStats& stats) {
  Zm0FieldBox box = kZm0FieldBoxStart;
  ForEachPointRecord(in, stats, [&](const unsigned char* r) {
    // The latitude is got through the input as well as the record, and it also tells whether this
    // record starts a polyline. The longitude is the record's own field.
    const Zm0Latitude latitude = ReadNextZm0Latitude(in, r);
    stats.polylines += latitude.starts_polyline;
    TakeIntoBox(box, latitude.hundredths, std::int32_t{Zm0LongitudeField(r)});
  });
  // The box goes into 16-bit fields; a bound no point passed keeps 9000
  // degrees, which wraps round there.
  auto field = [](std::int32_t v) {
    // Casting through int16_t keeps values from -32768 to 32767 as they are and wraps any other;
    // for example, 40000 becomes 40000 - 65536 = -25536.
    return static_cast<std::int32_t>(static_cast<std::int16_t>(v));
  };
  stats.records_box = {FromHundredths(field(box.min_lon)), FromHundredths(field(box.min_lat)),
                       FromHundredths(field(box.max_lon)), FromHundredths(field(box.max_lat))};
}

// ZM3 and ZM2 keep the box in slots of the header record. ZM0 keeps it in zm0_fields, read in the
// order min lon, min lat, max lon, max lat. The ZM0 case breaks out to the return after the
// switch.
Box HeaderBox(const MapHeader& header) {
  const unsigned char* b = header.bytes;
  switch (header.form) {
    case MapForm::kZm3:
      return {FromSingle(Zm3Slot(b, kMinLonSlot)), FromSingle(Zm3Slot(b, kMinLatSlot)),
              FromSingle(Zm3Slot(b, kMaxLonSlot)), FromSingle(Zm3Slot(b, kMaxLatSlot))};
    case MapForm::kZm2:
      return {FromReal6(Zm2Slot(b, kMinLonSlot)), FromReal6(Zm2Slot(b, kMinLatSlot)),
              FromReal6(Zm2Slot(b, kMaxLonSlot)), FromReal6(Zm2Slot(b, kMaxLatSlot))};
    case MapForm::kZm0:
      break;
  }
  return {FromHundredths(header.zm0_fields[0]), FromHundredths(header.zm0_fields[1]),
          FromHundredths(header.zm0_fields[2]), FromHundredths(header.zm0_fields[3])};
}

// Each description names the record size that RecordSize gives for the form.
const char* FormDescription(MapForm form) {
  switch (form) {
    case MapForm::kZm3:
      return "ZM3 map file, 25-byte records of IEEE singles";
    case MapForm::kZm2:
      return "ZM2 map file, 37-byte records of six-byte reals";
    case MapForm::kZm0:
      break;
  }
  return "ZM0 map file, 4-byte records of hundredths of a degree";
}

// Gives numbers and not texts, so a reader of the JSON gets the stored value as a double.
json BoxJson(const Box& box) {
  return {{"min_lon", ExtendedToDouble(box.min_lon.value)},
          {"min_lat", ExtendedToDouble(box.min_lat.value)},
          {"max_lon", ExtendedToDouble(box.max_lon.value)},
          {"max_lat", ExtendedToDouble(box.max_lat.value)}};
}

std::string BoxText(const Box& box) {
  return "longitude " + box.min_lon.text + " to " + box.max_lon.text + ", latitude " +
         box.min_lat.text + " to " + box.max_lat.text;
}

// When the header is incomplete, only the point record count from the header is printed, along
// with any trailing bytes. The record total adds the header records of the form to the points that
// were read.
void PrintMapText(const std::string& name, const MapStats& stats) {
  const MapForm form = stats.header.form;
  std::string out = name + ": " + FormDescription(form) + "\n";
  if (!stats.header.complete) {
    out += "  the file is too short for its header (" + std::to_string(stats.header.point_records) +
           " point records)\n";
  } else {
    out += "  records        " + std::to_string(stats.points + HeaderRecords(form)) + ": " +
           std::to_string(HeaderRecords(form)) + " header, " +
           Counted(stats.points, "point", "points") + " in " +
           Counted(stats.polylines, "polyline", "polylines") + "\n";
    out += "  header box     " + BoxText(stats.header_box) + "\n";
    if (stats.points > 0) out += "  records box    " + BoxText(stats.records_box) + "\n";
    if (form == MapForm::kZm0) {
      out += "  derived values none stored in this form\n";
    } else {
      for (int k = 0; k < 4; ++k) {
        if (!stats.derived[k].any) continue;
        std::string label = kDerivedNames[k];
        // Padding the label to 15 columns lines its values up with "records box    " and the other
        // labels.
        label.resize(15, ' ');
        out += "  " + label + stats.derived[k].min.text + " to " + stats.derived[k].max.text + "\n";
      }
    }
  }
  // When the header is incomplete, InfoOnMap sets this to the whole file size, so this line shows
  // then as well.
  if (stats.trailing_bytes != 0) {
    out += "  trailing bytes " + std::to_string(stats.trailing_bytes) + " (not a whole record)\n";
  }
  PutText(stdout, out);
}

// records is 0 when the header is incomplete, and the boxes and derived values are then left out.
// records_box is null when there are no points. derived is null for ZM0; for the other forms it is
// an object holding only the ranges that got a value.
json MapJson(const std::string& name, const MapStats& stats) {
  const MapForm form = stats.header.form;
  json j = {{"file", name},
            {"kind", FileKindName(form == MapForm::kZm3   ? FileKind::kZm3
                                  : form == MapForm::kZm2 ? FileKind::kZm2
                                                          : FileKind::kZm0)},
            {"record_size", RecordSize(form)},
            {"header_complete", stats.header.complete},
            {"records", stats.header.complete ? stats.points + HeaderRecords(form) : 0},
            {"points", stats.points},
            {"polylines", stats.polylines},
            {"trailing_bytes", stats.trailing_bytes}};
  if (stats.header.complete) {
    j["header_box"] = BoxJson(stats.header_box);
    j["records_box"] = stats.points > 0 ? BoxJson(stats.records_box) : json(nullptr);
    json derived = json::object();
    if (form != MapForm::kZm0) {
      for (int k = 0; k < 4; ++k) {
        if (!stats.derived[k].any) continue;
        derived[kDerivedNames[k]] = {{"min", ExtendedToDouble(stats.derived[k].min.value)},
                                     {"max", ExtendedToDouble(stats.derived[k].max.value)}};
      }
    }
    j["derived"] = form == MapForm::kZm0 ? json(nullptr) : derived;
  }
  return j;
}

// The caller pads title so the two tables line up. When no entry differs, the early return gives
// no detail of units or zeros.
std::string TableText(const char* title, const TableComparison& t, bool singles) {
  // The values are singles or six-byte reals held exactly.
  auto text = [singles](Extended v) {
    if (singles) return SingleText(ExtendedToFloat(v));
    Real6 r{};
    ExtendedToReal6(v, r);
    return Real6Text(r);
  };
  std::string out = std::string("  ") + title + std::to_string(t.entries) + " entries, ";
  if (t.differing == 0) return out + "all correctly rounded\n";
  out += std::to_string(t.differing) + " not correctly rounded";
  // An entry can differ with max_units at 0, and then only the count and the part about zero
  // entries are printed.
  if (t.max_units > 0) {
    out += "; largest difference " + std::to_string(t.max_units) + " unit" +
           (t.max_units == 1 ? "" : "s") + " in the last place at entry " +
           std::to_string(t.max_units_entry) + " (" + text(t.max_units_found) + " for " +
           text(t.max_units_expected) + ")";
  }
  if (t.nonzero_at_zero > 0) {
    out += "; entry " + std::to_string(t.largest_at_zero_entry) + " holds " +
           text(t.largest_at_zero) + " for 0";
  }
  return out + "\n";
}

// Every field is given even when it is zero, so each table has the same keys.
json TableJson(const TableComparison& t) {
  return {{"entries", t.entries},
          {"not_correctly_rounded", t.differing},
          {"max_ulp_difference", t.max_units},
          {"max_ulp_entry", t.max_units_entry},
          {"nonzero_where_zero_is_correct", t.nonzero_at_zero},
          {"largest_where_zero_is_correct", ExtendedToDouble(t.largest_at_zero)}};
}

// TRIG3 tables hold singles, and every other table kind is read as six-byte reals. A file that
// cannot be read prints nothing to standard output.
bool InfoOnTrig(const OpenedFile& opened, bool as_json) {
  const TrigComparison trig = CompareTrigFile(opened.file, opened.kind);
  if (!trig.read_ok) {
    Complain(opened.file.name + ": cannot be read");
    return false;
  }
  const bool singles = opened.kind == FileKind::kTrig3;
  if (as_json) {
    const json j = {
        {"file", opened.file.name},
        {"kind", FileKindName(opened.kind)},
        {"element", singles ? "single" : "real6"},
        {"tables", {{"ln_tan", TableJson(trig.ln_tan)}, {"sin", TableJson(trig.sine)}}}};
    // An indent of -1 keeps the object on one line. The replace handler puts a replacement
    // character in place of invalid UTF-8, such as in a file name, rather than throwing.
    PutText(stdout, j.dump(-1, ' ', false, json::error_handler_t::replace) + "\n");
  } else {
    std::string out = opened.file.name + ": " + FileKindName(opened.kind) +
                      " table file, Ln(Tan(x)) and Sin(x) as " +
                      (singles ? "IEEE singles" : "six-byte reals") + "\n";
    out += TableText("Ln(Tan(x)) ", trig.ln_tan, singles);
    out += TableText("Sin(x)     ", trig.sine, singles);
    PutText(stdout, out);
  }
  return true;
}

// Driver 7 is named Hercules, and any other driver number is named CGA.
const char* AdapterName(int driver) {
  return driver == 7 ? "Hercules" : "CGA";
}

// This always returns true, even when reading fails; a close failure is still caught afterwards in
// RunInfo.
bool InfoOnPic(const OpenedFile& opened, bool as_json) {
  const PicSummary pic = ReadPicSummary(opened.file);
  if (as_json) {
    const json j = {{"file", opened.file.name},
                    {"kind", "PIC"},
                    {"pictures", pic.pictures},
                    {"draw_only", pic.draw_only},
                    {"adapter", AdapterName(pic.driver)},
                    {"driver", pic.driver},
                    {"mode", pic.mode},
                    {"mixed_adapters", pic.mixed_adapters},
                    {"max_version", pic.max_version},
                    {"image_bytes", pic.image_bytes}};
    PutText(stdout, j.dump(-1, ' ', false, json::error_handler_t::replace) + "\n");
  } else {
    std::string out = opened.file.name + ": PIC file, " + std::to_string(pic.pictures) +
                      " pictures (" + std::to_string(pic.draw_only) + " draw-only) for " +
                      AdapterName(pic.driver) + " (driver " + std::to_string(pic.driver) +
                      ", mode " + std::to_string(pic.mode) + ")" +
                      (pic.mixed_adapters ? " and other adapters" : "") + ", version up to " +
                      std::to_string(pic.max_version) + ", " + std::to_string(pic.image_bytes) +
                      " bytes of image data\n";
    PutText(stdout, out);
  }
  return true;
}

// The statistics are printed before any fault in the record count is reported. A file with
// trailing bytes is therefore still described, and then reported and failed. A read error fails
// the file before anything is printed.
bool InfoOnMap(OpenedFile& opened, bool as_json) {
  MapStats stats;
  MapInput in;
  std::string message;
  if (!StartMapReading(opened, in, Wholeness::kTold, message)) {
    Complain(message);
    return false;
  }
  stats.header = in.header;
  if (stats.header.complete) {
    stats.header_box = HeaderBox(stats.header);
    switch (stats.header.form) {
      case MapForm::kZm3:
        ScanZm3(in, stats);
        break;
      case MapForm::kZm2:
        ScanZm2(in, stats);
        break;
      case MapForm::kZm0:
        ScanZm0(in, stats);
        break;
    }
  } else {
    // No record is scanned when the header is incomplete, and the whole file counts as trailing
    // bytes, which brings the partial-record complaint below.
    stats.trailing_bytes = opened.file.size;
  }
  if (stats.read_error != 0) {
    Complain(MapFaultMessage(opened, EndMapInput(in)));
    return false;
  }
  if (as_json) {
    PutText(stdout,
            MapJson(opened.file.name, stats).dump(-1, ' ', false, json::error_handler_t::replace) +
                "\n");
  } else {
    PrintMapText(opened.file.name, stats);
  }
  if (stats.trailing_bytes != 0 || !stats.header.complete) {
    // The same complaint covers a file too short for its header and a file that is not a whole
    // number of records.
    Complain(MapFaultMessage(opened, {MapFaultKind::kPartialRecord, 0}));
    return false;
  }
  return true;
}

}  // namespace

// Options may come in among the file names. --json takes no value, and --help or -h prints the
// help and ends at once. An unknown option, or no file at all, goes to FailUsage. Files are taken
// in the order given.
int RunInfo(int argc, char** argv) {
  OptionWalk walk = MakeArgWalk(argc, argv);
  bool as_json = false;
  std::vector<std::string> files;
  CommandArgument arg;
  while (NextArgument(walk, arg)) {
    if (arg.is_option) {
      if (arg.name == "--json" && !arg.has_value) {
        as_json = true;
      } else if (arg.name == "--help" || arg.name == "-h") {
        PutText(stdout, kInfoHelp);
        return kExitOk;
      } else {
        FailUsage("info", "unknown option " + arg.name);
      }
    } else {
      files.push_back(arg.text);
    }
  }
  if (files.empty()) FailUsage("info", "no file named");
  int code = kExitOk;
  for (const std::string& name : files) {
    OpenedFile opened;
    // A file that cannot be opened, or is of no known kind, sets the failing exit code, and the
    // remaining files are still described.
    if (!OpenAndDetect(name, opened, RawTextInput::kTaken)) {
      code = kExitFailed;
      continue;
    }
    // Raw map text is described by InfoOnRawText, and that result alone decides whether the file
    // fails.
    if (opened.kind == FileKind::kRawText) {
      if (!InfoOnRawText(opened, as_json)) code = kExitFailed;
      continue;
    }
    bool ok = false;
    if (IsMapKind(opened.kind)) {
      ok = InfoOnMap(opened, as_json);
    } else if (opened.kind == FileKind::kPic) {
      ok = InfoOnPic(opened, as_json);
    } else {
      ok = InfoOnTrig(opened, as_json);
    }
    // A failed close fails the file even when its description succeeded.
    if (const int error = CloseInputFile(opened.file)) {
      Complain(MapFaultMessage(opened, {MapFaultKind::kCloseFailed, error}));
      ok = false;
    }
    // One failed file sets exit code 1, but every later file is still described.
    if (!ok) code = kExitFailed;
  }
  return code;
}
