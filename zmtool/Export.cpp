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
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/IoError.h"
#include "common/OutputFile.h"
#include "common/PathParts.h"
#include "common/TextInput.h"
#include "mapdata/RawPoints.h"
#include "zmtool/GdalSupport.h"
#include "zmtool/Subcommands.h"
#include "zmtool/Tool.h"
#include "zmtool/WatchedFiles.h"

namespace {

constexpr const char* kExportHelp =
    "Usage: zmtool export [OPTION]... FILE... -o OUT.{gpkg,shp,geojson,kml,fgb,csv}\n"
    "Writes the polylines of map files (ZM3, ZM2, ZM0) and raw map text files\n"
    "(named *.ZM1, read as the converter reads them) as one layer of line\n"
    "strings, one feature per polyline, on WGS 84 (EPSG:4326) with longitude as\n"
    "x. Attributes: source (the file's name), polyline (its number in the\n"
    "file, from 1) and points. ZM3 and ZM2 values are the stored ones; ZM0\n"
    "values are the stored hundredths divided by 100.\n"
    "  -o OUT        the file to write; its extension picks the format\n"
    "  -f DRIVER     the OGR driver instead (GPKG, \"ESRI Shapefile\", GeoJSON,\n"
    "                KML, FlatGeobuf, CSV, ... any that can create files)\n"
    "  --layer NAME  the layer's name (default: OUT's name without extension)\n"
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
  GDALDriver* driver = nullptr;
  OutputFile out;  // its staging folder is where the driver makes its files
  GDALDataset* dataset = nullptr;
  OGRLayer* layer = nullptr;
  std::uint64_t features = 0, points = 0;
};

// The polylines of one input file, in file order.
struct InputLines {
  std::string source;               // the file's name without its directories
  std::vector<double> lon, lat;     // every point
  std::vector<std::size_t> starts;  // index of each polyline's first point
  std::uint64_t not_finite = 0;     // points no GIS format can hold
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
    const std::string value = OptionValue(walk, "export", arg);
    if (name == "-o" || name == "--output") {
      if (value.empty()) FailUsage("export", "empty output name");
      run.output = value;
    } else if (name == "-f" || name == "--format") {
      run.driver_name = value;
    } else if (name == "--layer") {
      if (value.empty()) FailUsage("export", "empty layer name");
      run.layer_name = value;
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
void ReadRawLines(const std::string& name, InputLines& lines) {
  InputFile probe;
  std::string error;
  if (!OpenInputFile(probe, name, error)) Fail(kExitUnsound, name + ": " + error);
  CloseInputFile(probe);
  TextInput raw;
  OpenTextInput(raw, name);
  if (IoResult() != 0) Fail(kExitUnsound, name + ": cannot be opened");
  SetTextBuffer(raw, 1 << 16);
  const std::uint16_t failure = ReadRawPointsChecked(raw, [&lines](const RawPoint& point) {
    AddPoint(lines, point.starts_polyline, ExtendedToDouble(point.longitude),
             ExtendedToDouble(point.latitude));
  });
  const int read_errno = raw.read_errno;
  CloseText(raw);
  IoResult();
  if (failure != 0) {
    Fail(kExitUnsound,
         name + ": cannot be read: " +
             (read_errno != 0 ? std::strerror(read_errno) : "error " + std::to_string(failure)));
  }
}

void ReadMapLines(const std::string& name, InputLines& lines) {
  OpenedFile opened;
  if (!OpenAndDetect(name, opened)) Finish(kExitUnsound);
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
  if (Extension(name) == "zm1") {
    ReadRawLines(name, lines);
  } else {
    ReadMapLines(name, lines);
  }
  // An infinity or NaN would make invalid GeoJSON or WKT; a converted file
  // never holds one, a damaged one or a raw number beyond double range can.
  if (lines.not_finite > 0) {
    Fail(kExitUnsound, name + ": points that are no finite double (infinite or not a number): " +
                           std::to_string(lines.not_finite));
  }
  return lines;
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
  if (driver == "CSV") options.SetNameValue("GEOMETRY", "AS_WKT");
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
  run.dataset = run.driver->Create(inside.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
  if (run.dataset == nullptr) FailOutput(run, "cannot create");
  // Built from PROJ's database; should that be unreadable the reference is
  // empty, and a layer made with it would silently lack one (no .prj).
  OGRSpatialReference reference = LonLatWgs84();
  if (reference.IsEmpty()) FailOutput(run, "cannot create: WGS 84 is unknown to PROJ");
  CPLStringList options = LayerOptions(run);
  run.layer =
      run.dataset->CreateLayer(run.layer_name.c_str(), &reference, wkbLineString, options.List());
  if (run.layer == nullptr) FailOutput(run, "cannot create the layer");
  OGRFieldDefn source("source", OFTString);
  OGRFieldDefn polyline("polyline", OFTInteger);
  OGRFieldDefn points("points", OFTInteger);
  for (OGRFieldDefn* field : {&source, &polyline, &points}) {
    if (run.layer->CreateField(field) != OGRERR_NONE) FailOutput(run, "cannot create the fields");
  }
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

void WriteLines(ExportRun& run, const InputLines& lines) {
  OGRFeature feature(run.layer->GetLayerDefn());
  const std::string source = ValidUtf8(lines.source);
  const std::size_t count = lines.starts.size();
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t begin = lines.starts[k];
    const std::size_t end = k + 1 < count ? lines.starts[k + 1] : lines.lon.size();
    OGRLineString line;
    line.setPoints(static_cast<int>(end - begin), lines.lon.data() + begin,
                   lines.lat.data() + begin);
    feature.SetFID(OGRNullFID);
    feature.SetField(0, source.c_str());
    if (k + 1 > kMaxCount || end - begin > kMaxCount)
      FailOutput(run, "more than 2^31 - 1 polylines or points");
    feature.SetField(1, static_cast<int>(k + 1));
    feature.SetField(2, static_cast<int>(end - begin));
    feature.SetGeometry(&line);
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

// Closes the dataset and moves what the driver made (one file, or several
// for a shapefile) beside the output name.
void FinishOutput(ExportRun& run) {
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
  CheckOutputTakesFormat(run);
  // Every input is read before the output is begun, so a bad one leaves
  // nothing behind.
  std::vector<InputLines> all;
  for (const std::string& input : run.inputs) all.push_back(ReadInput(input));
  CreateOutput(run);
  for (const InputLines& lines : all) WriteLines(run, lines);
  FinishOutput(run);
  Complain("export: " + std::to_string(run.features) + " polylines, " + std::to_string(run.points) +
           " points");
  return kExitOk;
}
