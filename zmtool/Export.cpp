// zmtool export: map files and raw map text as one line layer of any vector
// format GDAL/OGR can create.

#include <cpl_conv.h>
#include <cpl_error.h>
#include <dirent.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/OutputFile.h"
#include "common/PathParts.h"
#include "geometry/Meridian.h"
#include "mapdata/RawPoints.h"
#include "zmtool/DoubleText.h"
#include "zmtool/GdalSupport.h"
#include "zmtool/RawText.h"
#include "zmtool/Subcommands.h"
#include "zmtool/Tool.h"
#include "zmtool/WatchedFiles.h"

namespace {

constexpr const char* kExportHelp =
    "Usage: zmtool export [OPTION]... FILE... -o OUT.{gpkg,shp,geojson,kml,fgb,csv}\n"
    "Writes the polylines of map files (ZM3, ZM2, ZM0) and raw map text files\n"
    "(named *.ZM1, read as the converter reads them) as one layer of line\n"
    "strings, one feature per polyline, on WGS 84 (EPSG:4326) with longitude as\n"
    "x (or reprojected with --t-srs). Attributes: source (the file's name),\n"
    "polyline (its number in the file, from 1) and points. ZM3 and ZM2 values\n"
    "are the stored ones; ZM0 values are the stored hundredths divided by 100.\n"
    "Text formats (CSV, GeoJSON, KML, GMT, GPX, GML, ...) write each coordinate\n"
    "as the shortest decimal text that reads back to the exact value.\n"
    "  -o OUT        the file to write; its extension picks the format\n"
    "  -f DRIVER     the OGR driver instead (GPKG, \"ESRI Shapefile\", GeoJSON,\n"
    "                KML, FlatGeobuf, CSV, ... any that can create files)\n"
    "  --layer NAME  the layer's name (default: OUT's name without extension)\n"
    "  --whole-lines a line across the 180th meridian stays one line string\n"
    "                with its points as stored (without it, see below)\n"
    "  --t-srs SRS   reproject to SRS: EPSG:3857, a PROJ string, WKT, a file\n"
    "                holding one, ... (anything GDAL's -t_srs takes); x stays\n"
    "                easting or longitude, y northing or latitude (KML and\n"
    "                GPX hold longitude/latitude on WGS 84 only)\n"
    "Two consecutive points more than 180 degrees apart in longitude are\n"
    "joined the short way, across the 180th meridian (179.5 to -179.5 is one\n"
    "degree east). GIS tools would draw such a step the long way round the\n"
    "world, so the line is split there: one part ends on the meridian at 180,\n"
    "the next starts at -180, each part a feature with the polyline's number.\n"
    "The output is made in a scratch directory beside OUT and moved into place\n"
    "when complete; an existing OUT is replaced with the other files of its\n"
    "set (a shapefile's .qix, say), and kept when a write fails. A format\n"
    "must write a file of OUT's own name. With -o - (and -f) it goes to\n"
    "standard output, which takes formats of one file (not shapefiles).\n"
    "Exit code 0, 1 for an unreadable or unknown file, 2 for the command line,\n"
    "3 when the output cannot be written.\n";

struct ExportRun {
  std::vector<std::string> inputs;
  std::string output;
  std::string driver_name;  // empty: from the extension
  std::string layer_name;
  std::string target_text;   // --t-srs as given; empty: WGS 84
  bool whole_lines = false;  // --whole-lines: no split at the 180th meridian
  OGRSpatialReference target;
  std::unique_ptr<OGRCoordinateTransformation> transformation;  // none: the values as read
  GDALDriver* driver = nullptr;
  OutputFile out;  // its staging folder is where the driver makes its files
  GDALDataset* dataset = nullptr;
  OGRLayer* layer = nullptr;
  bool wkt_field = false;  // CSV: the geometry goes in a WKT column of our own text
  // The fields' places in the layer: KML and GPX layers begin with fields
  // of their own (Name, Description; name, cmt, desc, ...).
  int wkt_index = -1, source_index = -1, polyline_index = -1, points_index = -1;
  std::uint64_t features = 0, points = 0;
};

// The polylines of one input file, in file order.
struct InputLines {
  std::string source;                // the file's name without its directories
  std::vector<double> lon, lat;      // every point
  std::vector<std::size_t> starts;   // index of each polyline's first point
  std::vector<std::size_t> line_of;  // split at the meridian: each part's polyline
  std::uint64_t not_finite = 0;      // points no GIS format can hold
};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Extension(const std::string& path) {
  return LowerExtension(path, LeadingDot::kNoExtension);
}

void ParseExportArguments(ExportRun& run, int argc, char** argv) {
  OptionWalk walk = MakeArgWalk(argc, argv);
  CommandArgument arg;
  while (NextArgument(walk, arg)) {
    if (!arg.is_option) {
      run.inputs.push_back(arg.text);
      continue;
    }
    const std::string& name = arg.name;
    if (name == "--help" || name == "-h") {
      PutText(stdout, kExportHelp);
      Finish(kExitOk);
    }
    if (name == "--whole-lines" && !arg.has_value) {
      run.whole_lines = true;
      continue;
    }
    const std::string value = OptionValue(walk, "export", arg);
    if (name == "-o" || name == "--output") {
      if (value.empty()) FailUsage("export", "empty output name");
      run.output = value;
    } else if (name == "-f" || name == "--format") {
      run.driver_name = value;
    } else if (name == "--layer") {
      if (value.empty()) FailUsage("export", "empty layer name");
      run.layer_name = value;
    } else if (name == "--t-srs") {
      if (value.empty()) FailUsage("export", "empty --t-srs");
      run.target_text = value;
    } else {
      FailUsage("export", "unknown option " + name);
    }
  }
  if (run.inputs.empty()) FailUsage("export", "no file named");
  if (run.output.empty()) FailUsage("export", "no output named (-o OUT.gpkg, ...)");
  if (run.layer_name.empty()) {
    run.layer_name = BaseName(run.output == "-" ? run.inputs[0] : run.output);
    const std::size_t dot = run.layer_name.rfind('.');
    if (dot != std::string::npos && dot > 0) run.layer_name.resize(dot);
  }
}

bool CanCreateVector(GDALDriver* driver) {
  return driver->GetMetadataItem(GDAL_DCAP_VECTOR) != nullptr &&
         driver->GetMetadataItem(GDAL_DCAP_CREATE) != nullptr;
}

// A driver that keeps its data in memory or a database names no file type;
// with it, export would report success and leave nothing.
bool WritesFiles(GDALDriver* driver) {
  const std::string name = driver->GetDescription();
  if (name == "Memory" || name == "MEM") return false;
  const char* one = driver->GetMetadataItem(GDAL_DMD_EXTENSION);
  const char* several = driver->GetMetadataItem(GDAL_DMD_EXTENSIONS);
  return (one != nullptr && *one != '\0') || (several != nullptr && *several != '\0');
}

// The driver named with -f, or the first that can create vector files with
// the output's extension.
void ChooseDriver(ExportRun& run) {
  GDALDriverManager* manager = GetGDALDriverManager();
  if (!run.driver_name.empty()) {
    run.driver = manager->GetDriverByName(run.driver_name.c_str());
    if (run.driver == nullptr || !CanCreateVector(run.driver) || !WritesFiles(run.driver)) {
      FailUsage("export", "'" + run.driver_name + "' is no OGR driver that can create files");
    }
    return;
  }
  const std::string extension = Extension(run.output);
  // Two drivers write KML; the one built on libkml is many times slower.
  if (extension == "kml" && (run.driver = manager->GetDriverByName("KML")) != nullptr) return;
  if (extension.empty())
    FailUsage("export", run.output + ": no extension to pick a format by (-f DRIVER)");
  for (int i = 0; i < manager->GetDriverCount(); ++i) {
    GDALDriver* driver = manager->GetDriver(i);
    if (!CanCreateVector(driver) || !WritesFiles(driver)) continue;
    const char* list = driver->GetMetadataItem(GDAL_DMD_EXTENSIONS);
    std::istringstream words(list == nullptr ? "" : list);
    for (std::string word; words >> word;) {
      if (Lower(word) == extension) {
        run.driver = driver;
        return;
      }
    }
  }
  FailUsage("export", run.output + ": no OGR driver writes '." + extension + "' files (-f DRIVER)");
}

void AddPoint(InputLines& lines, bool starts_polyline, double longitude, double latitude) {
  // The first point starts a polyline whatever its flag says.
  if (starts_polyline || lines.lon.empty()) lines.starts.push_back(lines.lon.size());
  if (!std::isfinite(longitude) || !std::isfinite(latitude)) ++lines.not_finite;
  lines.lon.push_back(longitude);
  lines.lat.push_back(latitude);
}

// Raw text, read by the converter's own reading loop so that the points are
// those it would convert. A read failure ends the run before the output
// exists.
void ReadRawLines(OpenedFile& opened, InputLines& lines) {
  const std::string name = opened.file.name;
  std::string error;
  const bool read = ReadRawText(
      opened,
      [&lines](const RawPoint& point) {
        AddPoint(lines, point.starts_polyline, ExtendedToDouble(point.longitude),
                 ExtendedToDouble(point.latitude));
      },
      error);
  if (!read) Fail(kExitUnsound, name + ": " + error);
}

void ReadMapLines(const std::string& name, InputLines& lines) {
  OpenedFile opened;
  if (!OpenAndDetect(name, opened, RawTextInput::kTaken)) Finish(kExitUnsound);
  if (opened.kind == FileKind::kRawText) {
    ReadRawLines(opened, lines);
    return;
  }
  if (!IsMapKind(opened.kind)) {
    Fail(kExitUnsound, name + ": is a " + std::string(FileKindName(opened.kind)) +
                           " file; export reads map files and raw map text (*.ZM1)");
  }
  const InputFile& file = opened.file;
  const MapForm form = MapFormOf(opened.kind);
  const std::size_t size = RecordSize(form);
  MapHeader header;
  if (!ReadMapHeader(file, form, header)) Fail(kExitUnsound, name + ": cannot be read");
  if (!header.complete || file.size % size != 0) {
    Fail(kExitUnsound, name + ": is not a whole number of " + std::to_string(size) +
                           "-byte records (truncated?)");
  }
  RecordStream stream;
  ForEachRecord(stream, file, size, HeaderRecords(form), [&](const unsigned char* r) {
    switch (form) {
      case MapForm::kZm3:
        AddPoint(lines, r[0] == 1, GetSingle(r + 1), GetSingle(r + 5));
        break;
      case MapForm::kZm2:
        // Six-byte reals have 40 significant bits: doubles hold them exactly.
        AddPoint(lines, r[0] == 1, ExtendedToDouble(Real6ToExtended(GetReal6(r + 1))),
                 ExtendedToDouble(Real6ToExtended(GetReal6(r + 7))));
        break;
      case MapForm::kZm0: {
        const Zm0Latitude latitude = ReadZm0Latitude(GetI16Le(r + 2), header, lines.lon.empty());
        AddPoint(lines, latitude.starts_polyline, GetI16Le(r) / 100.0, latitude.hundredths / 100.0);
        break;
      }
    }
  });
  int error = stream.error;
  if (const int closed = CloseInputFile(opened.file); error == 0) error = closed;
  if (error != 0) Fail(kExitUnsound, name + ": cannot be read: " + std::strerror(error));
}

InputLines ReadInput(const std::string& name) {
  InputLines lines;
  lines.source = BaseName(name);
  ReadMapLines(name, lines);  // and raw text, a .ZM1 name or text content
  // An infinity or NaN would make invalid GeoJSON or WKT; a converted file
  // never holds one, a damaged one or a raw number beyond double range can.
  if (lines.not_finite > 0) {
    Fail(kExitUnsound, name + ": points that are no finite double (infinite or not a number): " +
                           std::to_string(lines.not_finite));
  }
  return lines;
}

// The output's reference system: WGS 84, or --t-srs with the transformation
// to it. Refused as a command-line fault before any input is read.
void ChooseTarget(ExportRun& run) {
  run.target = LonLatWgs84();
  if (run.target_text.empty()) return;
  OGRSpatialReference target;
  CPLErrorReset();
  if (target.SetFromUserInput(run.target_text.c_str()) != OGRERR_NONE || target.IsEmpty()) {
    FailUsage("export", "--t-srs: '" + run.target_text + "' is no reference system GDAL knows" +
                            (LastGdalError().empty() ? "" : ": " + LastGdalError()));
  }
  // Longitude stays x (easting for a projection) whatever order the
  // authority gives its axes, as in every other output of export.
  target.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  const OGRSpatialReference wgs84 = LonLatWgs84();
  run.target = target;
  // The same system by another name (a PROJ string, say) needs no work.
  // Both map longitude to x, whatever order their axes are listed in.
  const char* const same[] = {"CRITERION=EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS",
                              "IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES", nullptr};
  if (target.IsSame(&wgs84, same)) return;
  // These formats hold longitude and latitude on WGS 84 alone; their
  // drivers would carry the points back there unasked.
  const std::string driver = run.driver->GetDescription();
  if (driver == "KML" || driver == "LIBKML" || driver == "GPX") {
    FailUsage("export", "--t-srs: " + driver + " holds longitude/latitude on WGS 84 only, not '" +
                            run.target_text + "'");
  }
  CPLErrorReset();
  run.transformation.reset(OGRCreateCoordinateTransformation(&wgs84, &target));
  if (!run.transformation) {
    FailUsage("export", "--t-srs: '" + run.target_text + "' cannot be reached from WGS 84" +
                            (LastGdalError().empty() ? "" : ": " + LastGdalError()));
  }
}

// Reprojects one input's points in place; a point the projection cannot
// take (a pole in Mercator, say) ends the run before the output exists.
void TransformLines(ExportRun& run, const std::string& name, InputLines& lines) {
  if (!run.transformation || lines.lon.empty()) return;
  std::vector<int> ok(lines.lon.size(), 0);
  run.transformation->Transform(static_cast<int>(lines.lon.size()), lines.lon.data(),
                                lines.lat.data(), nullptr, ok.data());
  for (std::size_t i = 0; i < lines.lon.size(); ++i) {
    if (ok[i] && std::isfinite(lines.lon[i]) && std::isfinite(lines.lat[i])) continue;
    const std::size_t polyline =
        std::upper_bound(lines.starts.begin(), lines.starts.end(), i) - lines.starts.begin();
    Fail(kExitUnsound, name + ": polyline " + std::to_string(polyline) + ", point " +
                           std::to_string(i - lines.starts[polyline - 1] + 1) +
                           ": cannot be transformed to " + run.target_text);
  }
}

void RemoveScratch(ExportRun& run) {
  if (run.dataset != nullptr) {
    GDALClose(run.dataset);
    run.dataset = nullptr;
  }
  AbandonOutput(run.out);
}

[[noreturn]] void FailOutput(ExportRun& run, const std::string& message) {
  const std::string why = LastGdalError();
  RemoveScratch(run);
  Fail(kExitOutput, run.output + ": " + message + (why.empty() ? "" : ": " + why));
}

// Options that keep the coordinates whole and the polylines in file order
// where a driver would do otherwise: text formats write 15 significant
// digits unless told, and a FlatGeobuf spatial index sorts the features.
CPLStringList LayerOptions(const ExportRun& run) {
  CPLStringList options;
  const std::string driver = run.driver->GetDescription();
  // Line strings go to GPX as tracks: a coastline is a path, not a route
  // to follow from point to point.
  if (driver == "GPX") options.SetNameValue("FORCE_GPX_TRACK", "YES");
  if (driver == "GeoJSON" || driver == "GeoJSONSeq")
    options.SetNameValue("SIGNIFICANT_FIGURES", "17");
  if (driver == "FlatGeobuf") options.SetNameValue("SPATIAL_INDEX", "NO");
  return options;
}

// Formats that write a set of files side by side; a stream takes one file.
bool MakesSeveralFiles(const GDALDriver* driver) {
  const std::string name = driver->GetDescription();
  return name == "ESRI Shapefile" || name == "MapInfo File";
}

// Refused before any input is read: a format of several files cannot go to
// standard output, a device or a FIFO.
void CheckOutputTakesFormat(const ExportRun& run) {
  OutputKind kind = OutputKind::kFile;
  std::string error;
  if (!FindOutputKind(run.output, kind, error)) Fail(kExitOutput, run.output + ": " + error);
  if (kind != OutputKind::kFile && MakesSeveralFiles(run.driver)) {
    FailUsage("export", std::string(run.driver->GetDescription()) +
                            " writes several files, which cannot go to " +
                            (kind == OutputKind::kStandardOutput ? "standard output" : run.output));
  }
}

// The name the driver makes in the staging folder: the output's own for a
// file, for a stream one with the driver's extension, which some drivers
// (CSV) need to write a single file.
std::string StagedName(const ExportRun& run) {
  if (run.out.kind == OutputKind::kFile) return BaseName(run.out.target);
  const char* extension = run.driver->GetMetadataItem(GDAL_DMD_EXTENSION);
  return std::string("zmtool.") + (extension != nullptr && *extension ? extension : "out");
}

std::string WithoutExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Every file a format may keep beside OUTPUT under its base name. Replacing
// OUTPUT replaces them all: an index left from an earlier shapefile (.qix,
// .sbn) describes other features, and readers trust it. Readers take either
// case of a shapefile's suffixes, so both go.
std::vector<std::string> OutputSetNames(const ExportRun& run) {
  static const char* const kShapefile[] = {"shp", "shx", "dbf", "prj", "cpg",
                                           "qix", "sbn", "sbx", "qpj", "shp.xml"};
  static const char* const kMapInfoTab[] = {"tab", "dat", "map", "id", "ind"};
  static const char* const kMapInfoMif[] = {"mif", "mid"};
  const std::string driver = run.driver->GetDescription();
  const std::string base = WithoutExtension(BaseName(run.out.target));
  const std::string extension = Extension(run.out.target);
  std::vector<std::string> names;
  auto add_all = [&](const auto& suffixes, bool both_cases) {
    for (const char* suffix : suffixes) {
      names.push_back(base + "." + suffix);
      if (both_cases) {
        std::string upper = suffix;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        names.push_back(base + "." + upper);
      }
    }
  };
  if (driver == "ESRI Shapefile" && extension == "shp") add_all(kShapefile, true);
  if (driver == "MapInfo File" && extension == "tab") add_all(kMapInfoTab, true);
  if (driver == "MapInfo File" && extension == "mif") add_all(kMapInfoMif, true);
  return names;
}

void CreateOutput(ExportRun& run) {
  std::string error;
  if (!OpenStagedOutput(run.out, run.output, "zmtool", true, error))
    Fail(kExitOutput, run.output + ": cannot create: " + error);
  if (run.out.kind == OutputKind::kFile) run.out.set_names = OutputSetNames(run);
  // Coordinates written as WKT text (CSV, KML) get 17 digits; even so,
  // values below 0.1 may lose their last bit there.
  CPLSetConfigOption("OGR_WKT_PRECISION", "17");
  CPLErrorReset();
  std::string inside = run.out.staging + "/" + StagedName(run);
  if (run.driver->GetMetadataItem(GDAL_DCAP_VIRTUALIO) != nullptr) inside = WatchedPath(inside);
  // GPX keeps fields other than its own only in <extensions>.
  CPLStringList dataset_options;
  if (std::string(run.driver->GetDescription()) == "GPX")
    dataset_options.SetNameValue("GPX_USE_EXTENSIONS", "YES");
  run.dataset = run.driver->Create(inside.c_str(), 0, 0, 0, GDT_Unknown, dataset_options.List());
  if (run.dataset == nullptr) FailOutput(run, "cannot create");
  // Built from PROJ's database; should that be unreadable the reference is
  // empty, and a layer made with it would silently lack one (no .prj).
  OGRSpatialReference& reference = run.target;
  if (reference.IsEmpty()) FailOutput(run, "cannot create: WGS 84 is unknown to PROJ");
  CPLStringList options = LayerOptions(run);
  // The CSV driver writes WKT with a fixed count of digits (17 keeps the
  // value but writes 63.850000000000001 for 63.85); a text column named WKT
  // is read back as the geometry all the same.
  run.wkt_field = std::string(run.driver->GetDescription()) == "CSV";
  run.layer = run.dataset->CreateLayer(run.layer_name.c_str(), &reference,
                                       run.wkt_field ? wkbNone : wkbLineString, options.List());
  if (run.layer == nullptr) FailOutput(run, "cannot create the layer");
  OGRFieldDefn wkt("WKT", OFTString);
  if (run.wkt_field && run.layer->CreateField(&wkt) != OGRERR_NONE)
    FailOutput(run, "cannot create the fields");
  OGRFieldDefn source("source", OFTString);
  OGRFieldDefn polyline("polyline", OFTInteger);
  OGRFieldDefn points("points", OFTInteger);
  for (OGRFieldDefn* field : {&source, &polyline, &points}) {
    if (run.layer->CreateField(field) != OGRERR_NONE) FailOutput(run, "cannot create the fields");
  }
  const OGRFeatureDefn* definition = run.layer->GetLayerDefn();
  run.wkt_index = run.wkt_field ? definition->GetFieldIndex("WKT") : -1;
  run.source_index = definition->GetFieldIndex("source");
  run.polyline_index = definition->GetFieldIndex("polyline");
  run.points_index = definition->GetFieldIndex("points");
  if ((run.wkt_field && run.wkt_index < 0) || run.source_index < 0 || run.polyline_index < 0 ||
      run.points_index < 0)
    FailOutput(run, "cannot create the fields");
  // One transaction for all features: per-feature commits make a
  // GeoPackage crawl.
  if (run.dataset->TestCapability(ODsCTransactions) &&
      run.dataset->StartTransaction() != OGRERR_NONE)
    FailOutput(run, "cannot start writing");
}

// The attributes are 32-bit integers: every format has them.
constexpr std::size_t kMaxCount = 2147483647;

// The length of the well-formed UTF-8 sequence at `at`, or of the longest
// start of one there (at least 1) with `whole` false. The second byte's
// range rules out overlong forms, surrogates and values above U+10FFFF.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at, bool& whole) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  whole = true;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  std::size_t i = 1;
  for (; i < length && at + i < text.size(); ++i) {
    if (byte(at + i) < low || byte(at + i) > high) break;
    low = 0x80, high = 0xBF;
  }
  whole = length != 0 && i == length;
  return i;
}

// File names are bytes, attribute strings UTF-8 in every format GDAL
// writes: each byte run that is no UTF-8 becomes U+FFFD, one for each
// longest start of a sequence, as decoders show it.
std::string ValidUtf8(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    bool whole = false;
    const std::size_t length = Utf8SequenceAt(text, at, whole);
    out += whole ? text.substr(at, length) : "\xEF\xBF\xBD";
    at += length;
  }
  return out;
}

// A line string as WKT, each number the shortest text of its value.
void PutWktLine(const InputLines& lines, std::size_t begin, std::size_t end, std::string& text) {
  text = "LINESTRING (";
  for (std::size_t i = begin; i < end; ++i) {
    if (i > begin) text += ',';
    text += ShortestDoubleText(lines.lon[i]);
    text += ' ';
    text += ShortestDoubleText(lines.lat[i]);
  }
  text += ')';
}

// A line across the 180th meridian in parts that end on it (before any
// reprojection, in degrees).
void SplitAtMeridian(InputLines& lines) {
  geometry::MeridianSplit split;
  if (!geometry::SplitAtMeridian(lines.lon, lines.lat, lines.starts, split)) return;
  lines.lon = std::move(split.lon);
  lines.lat = std::move(split.lat);
  lines.starts = std::move(split.starts);
  lines.line_of = std::move(split.line_of);
}

void WriteLines(ExportRun& run, const InputLines& lines) {
  OGRFeature feature(run.layer->GetLayerDefn());
  std::string wkt;
  const std::string source = ValidUtf8(lines.source);
  const std::size_t count = lines.starts.size();
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t begin = lines.starts[k];
    const std::size_t end = k + 1 < count ? lines.starts[k + 1] : lines.lon.size();
    OGRLineString line;
    line.setPoints(static_cast<int>(end - begin), lines.lon.data() + begin,
                   lines.lat.data() + begin);
    feature.SetFID(OGRNullFID);
    feature.SetField(run.source_index, source.c_str());
    if (k + 1 > kMaxCount || end - begin > kMaxCount)
      FailOutput(run, "more than 2^31 - 1 polylines or points");
    const std::size_t polyline = lines.line_of.empty() ? k : lines.line_of[k];
    feature.SetField(run.polyline_index, static_cast<int>(polyline + 1));
    feature.SetField(run.points_index, static_cast<int>(end - begin));
    if (run.wkt_field) {
      PutWktLine(lines, begin, end, wkt);
      feature.SetField(run.wkt_index, wkt.c_str());
    } else {
      feature.SetGeometry(&line);
    }
    if (run.layer->CreateFeature(&feature) != OGRERR_NONE)
      FailOutput(run, "cannot write a feature");
    ++run.features;
    run.points += end - begin;
  }
}

// The shapefile driver leaves out the .prj, and says nothing, when PROJ
// cannot give the reference system in its ESRI form (its database
// unreadable); the features would then be of no known system.
void CheckShapefileReference(ExportRun& run, const std::string& made) {
  if (std::string(run.driver->GetDescription()) != "ESRI Shapefile" ||
      Extension(run.out.target) != "shp")
    return;
  const std::string prj = WithoutExtension(BaseName(run.out.target)) + ".";
  if (Lower(made).find(Lower(prj) + "prj") == std::string::npos)
    FailOutput(run, "cannot write its reference system (.prj)");
}

// What the driver made for a file output must carry the output's own name:
// some drivers put their own extension on the name (OGR_GMT writes x.gmt
// for x.dat), which would leave OUTPUT unwritten. A folder of that name is
// what a shapefile or CSV driver makes for a name without its extension.
void CheckDriverMadeOutput(ExportRun& run) {
  if (run.out.kind != OutputKind::kFile) return;
  const std::string wanted = BaseName(run.out.target);
  std::string made;
  bool found = false;
  if (DIR* dir = opendir(run.out.staging.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      found = found || name == wanted;
      made += (made.empty() ? "" : ", ") + name;
    }
    closedir(dir);
  }
  if (found) {
    CheckShapefileReference(run, made);
    return;
  }
  const char* extension = run.driver->GetMetadataItem(GDAL_DMD_EXTENSION);
  RemoveScratch(run);
  Fail(kExitUsage, run.output + ": " + run.driver->GetDescription() + " makes " +
                       (made.empty() ? std::string("nothing") : made) + " for this name, not " +
                       wanted + "; name the output as the format needs" +
                       (extension != nullptr && *extension ? std::string(" (.") + extension + ")"
                                                           : std::string()));
}

// Where a text driver writes the points' numbers: every number between
// `open` and `close` (or, with no close, the bracket that closes the one
// after `open`) is a coordinate, in feature and point order; with `lines`,
// every line that is no "#" comment or ">" header is one.
// Some also write the points' box once, between `box_open` and `box_close`:
// its four numbers are the least and greatest x and y in `box_order` (0 west,
// 1 south, 2 east, 3 north).
struct CoordinateText {
  const char* open;
  const char* close;
  bool latitude_first;
  bool lines;
  const char* box_open = nullptr;
  const char* box_close = nullptr;
  int box_order[4] = {};
};

// The text formats whose numbers GDAL writes with a fixed count of digits:
// 17 keep the value but write 63.850000000000001 for 63.85, GPX's 15
// decimals lose it (5.000000000000001 becomes 5.0), and GeoJSON's 17 fall
// back to fewer wherever six zeros or nines show, a different double now
// and then. GDAL has no shortest form, so the numbers are put in afterwards.
// In these formats the markers cannot come from an attribute: JSON escapes
// the quotes and XML the angle brackets of a file name.
bool FindCoordinateText(const ExportRun& run, CoordinateText& where) {
  const std::string driver = run.driver->GetDescription();
  if (driver == "GML") {
    // GML gives the axes in the authority's order: latitude first for
    // EPSG:4326.
    where = {"<gml:posList>", "</gml:posList>",
             run.target.EPSGTreatsAsLatLong() || run.target.EPSGTreatsAsNorthingEasting(), false};
  } else if (driver == "GeoJSON" || driver == "GeoJSONSeq") {
    where = {"\"coordinates\": ", nullptr, false, false};
  } else if (driver == "KML") {
    where = {"<coordinates>", "</coordinates>", false, false};
  } else if (driver == "GPX") {
    where = {"<trkpt ", ">", true, false, "<bounds ", ">", {1, 0, 3, 2}};
  } else if (driver == "OGR_GMT") {
    where = {nullptr, nullptr, false, true, "# @R", "\n", {0, 2, 1, 3}};
  } else {
    return false;
  }
  return true;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Replaces each number in `region` with the shortest text of the next
// expected value. False where a number is not (within GDAL's rounding) the
// value expected: the markers were not where the points are, and the file
// is better refused than rewritten. With no values expected, each number is
// replaced by the shortest text of the double it reads as.
bool PutCoordinates(std::string_view region, const std::vector<double>* expected, std::size_t& next,
                    std::string& out) {
  std::size_t i = 0;
  while (i < region.size()) {
    const char c = region[i];
    const bool starts = IsDigit(c) || ((c == '-' || c == '.') && i + 1 < region.size() &&
                                       (IsDigit(region[i + 1]) || region[i + 1] == '.'));
    const bool in_word =
        i > 0 && (std::isalnum(static_cast<unsigned char>(region[i - 1])) || region[i - 1] == '_');
    if (!starts || in_word) {
      out += c;
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < region.size() && (IsDigit(region[end]) || region[end] == '.' ||
                                   region[end] == 'e' || region[end] == 'E' ||
                                   ((region[end] == '-' || region[end] == '+') &&
                                    (region[end - 1] == 'e' || region[end - 1] == 'E'))))
      ++end;
    double written = 0;
    const char* stop = region.data() + end;
    const std::from_chars_result read = std::from_chars(region.data() + i, stop, written);
    if (read.ec != std::errc() || read.ptr != stop) return false;
    if (expected != nullptr && next >= expected->size()) return false;
    const double value = expected != nullptr ? (*expected)[next++] : written;
    if (!(std::fabs(written - value) <= 1e-9 * std::max(1.0, std::fabs(value)))) return false;
    out += ShortestDoubleText(value);
    i = end;
  }
  return true;
}

// The end of the region that starts at `at`: the close marker, or the
// bracket that closes the first one.
std::size_t RegionEnd(const std::string& text, std::size_t at, const char* close) {
  if (close != nullptr) return text.find(close, at);
  int depth = 0;
  for (std::size_t i = at; i < text.size(); ++i) {
    if (text[i] == '[') ++depth;
    if (text[i] == ']' && --depth == 0) return i + 1;
  }
  return std::string::npos;
}

// The box line: its numbers replaced in place of the text GDAL wrote.
bool RewriteBox(std::string& text, const CoordinateText& where, const double box[4]) {
  const std::size_t open = text.find(where.box_open);
  if (open == std::string::npos) return true;
  const std::size_t begin = open + std::strlen(where.box_open);
  const std::size_t end = text.find(where.box_close, begin);
  if (end == std::string::npos) return false;
  const std::vector<double> expected = {box[where.box_order[0]], box[where.box_order[1]],
                                        box[where.box_order[2]], box[where.box_order[3]]};
  std::size_t next = 0;
  std::string numbers;
  if (!PutCoordinates(std::string_view(text.data() + begin, end - begin), &expected, next,
                      numbers) ||
      next != expected.size())
    return false;
  text.replace(begin, end - begin, numbers);
  return true;
}

bool RewriteCoordinates(const std::string& text, const CoordinateText& where,
                        const std::vector<double>& expected, std::string& out) {
  std::size_t next = 0, at = 0;
  out.clear();
  out.reserve(text.size());
  if (where.lines) {
    while (at < text.size()) {
      std::size_t end = text.find('\n', at);
      end = end == std::string::npos ? text.size() : end + 1;
      const std::string_view line(text.data() + at, end - at);
      if (line[0] == '#' || line[0] == '>') {
        out += line;
      } else if (!PutCoordinates(line, &expected, next, out)) {
        return false;
      }
      at = end;
    }
    return next == expected.size();
  }
  for (;;) {
    const std::size_t open = text.find(where.open, at);
    if (open == std::string::npos) break;
    const std::size_t begin = open + std::strlen(where.open);
    const std::size_t end = RegionEnd(text, begin, where.close);
    if (end == std::string::npos) return false;
    out.append(text, at, begin - at);
    if (!PutCoordinates(std::string_view(text.data() + begin, end - begin), &expected, next, out))
      return false;
    at = end;
  }
  out.append(text, at, std::string::npos);
  return next == expected.size();
}

// The numbers between `open` and `close` wherever they stand, shortened to
// the double each reads as: GML's envelopes, one for the file and one for
// each feature, which GDAL writes with 17 digits.
bool ShortenWrittenNumbers(std::string& text, const char* open, const char* close) {
  std::string out;
  std::size_t at = 0, next = 0;
  for (;;) {
    const std::size_t found = text.find(open, at);
    if (found == std::string::npos) break;
    const std::size_t begin = found + std::strlen(open);
    const std::size_t end = text.find(close, begin);
    if (end == std::string::npos) return false;
    out.append(text, at, begin - at);
    if (!PutCoordinates(std::string_view(text.data() + begin, end - begin), nullptr, next, out))
      return false;
    at = end;
  }
  out.append(text, at, std::string::npos);
  text.swap(out);
  return true;
}

bool ReadWhole(const std::string& path, std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char buffer[1 << 16];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    text.append(buffer, got);
  const bool ok = !std::ferror(file);
  return std::fclose(file) == 0 && ok;
}

bool WriteWhole(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && ok;
}

// Writes every coordinate of a text format as the shortest text of its
// exact value, in the file the driver made.
void ShortenCoordinates(ExportRun& run, const std::vector<InputLines>& all) {
  CoordinateText where{};
  if (!FindCoordinateText(run, where)) return;
  std::vector<double> expected;
  double box[4] = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (const InputLines& lines : all) {
    for (std::size_t i = 0; i < lines.lon.size(); ++i) {
      box[0] = std::min(box[0], lines.lon[i]);
      box[1] = std::min(box[1], lines.lat[i]);
      box[2] = std::max(box[2], lines.lon[i]);
      box[3] = std::max(box[3], lines.lat[i]);
      expected.push_back(where.latitude_first ? lines.lat[i] : lines.lon[i]);
      expected.push_back(where.latitude_first ? lines.lon[i] : lines.lat[i]);
    }
  }
  const std::string path = run.out.staging + "/" + StagedName(run);
  std::string text, shortened;
  CPLErrorReset();
  if (!ReadWhole(path, text))
    FailOutput(run, std::string("cannot read back: ") + std::strerror(errno));
  if (!RewriteCoordinates(text, where, expected, shortened) ||
      (where.box_open != nullptr && !expected.empty() && !RewriteBox(shortened, where, box)) ||
      !ShortenWrittenNumbers(shortened, "<gml:lowerCorner>", "</gml:lowerCorner>") ||
      !ShortenWrittenNumbers(shortened, "<gml:upperCorner>", "</gml:upperCorner>"))
    FailOutput(run, "cannot find its coordinates to write them in full");
  text.clear();
  text.shrink_to_fit();
  if (!WriteWhole(path, shortened))
    FailOutput(run, std::string("cannot write: ") + std::strerror(errno));
}

// Closes the dataset and moves what the driver made (one file, or several
// for a shapefile) beside the output name.
void FinishOutput(ExportRun& run, const std::vector<InputLines>& all) {
  if (run.dataset->TestCapability(ODsCTransactions) &&
      run.dataset->CommitTransaction() != OGRERR_NONE)
    FailOutput(run, "cannot write");
  CPLErrorReset();
  GDALClose(run.dataset);
  run.dataset = nullptr;
  if (CPLGetLastErrorType() == CE_Failure || CPLGetLastErrorType() == CE_Fatal)
    FailOutput(run, "cannot write");
  if (const int failure = WatchedWriteFailure(); failure != 0)
    FailOutput(run, std::string("cannot write: ") + std::strerror(failure));
  CheckDriverMadeOutput(run);
  ShortenCoordinates(run, all);
  std::string error;
  if (!CommitOutput(run.out, error)) FailOutput(run, error);
}

}  // namespace

int RunExport(int argc, char** argv) {
  ExportRun run;
  ParseExportArguments(run, argc, argv);
  for (const std::string& input : run.inputs) {
    if (IsInputFile(run.output, input)) FailSameFile(run.output, input);
  }
  StartGdal();
  ChooseDriver(run);
  ChooseTarget(run);
  CheckOutputTakesFormat(run);
  // Every input is read before the output is begun, so a bad one leaves
  // nothing behind.
  std::vector<InputLines> all;
  for (const std::string& input : run.inputs) {
    all.push_back(ReadInput(input));
    if (!run.whole_lines) SplitAtMeridian(all.back());
    TransformLines(run, input, all.back());
  }
  CreateOutput(run);
  for (const InputLines& lines : all) WriteLines(run, lines);
  FinishOutput(run, all);
  Complain("export: " + std::to_string(run.features) + " polylines, " + std::to_string(run.points) +
           " points");
  return kExitOk;
}
