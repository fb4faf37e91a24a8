// zmtool export: map files and raw map text as one line layer of any vector
// format GDAL/OGR can create.

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_minixml.h>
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
#include "common/Progress.h"
#include "geometry/Meridian.h"
#include "mapdata/RawPoints.h"
#include "zmtool/CoordinateText.h"
#include "zmtool/DoubleText.h"
#include "zmtool/GdalSupport.h"
#include "zmtool/GeoJsonWriter.h"
#include "zmtool/MapReading.h"
#include "zmtool/RawText.h"
#include "zmtool/Subcommands.h"
#include "zmtool/Tool.h"
#include "zmtool/WatchedFiles.h"

using common::AbandonOutput;
using common::AdvanceProgress;
using common::BaseName;
using common::CommandArgument;
using common::CommitOutput;
using common::EndProgress;
using common::ExtendedToDouble;
using common::FindOutputKind;
using common::IsInputFile;
using common::kExitFailed;
using common::kExitOk;
using common::kExitOutput;
using common::kExitUsage;
using common::LeadingDot;
using common::LowerExtension;
using common::NextArgument;
using common::OpenStagedOutput;
using common::OptionWalk;
using common::OutputFile;
using common::OutputKind;
using common::SetProgressQuiet;
using common::StartProgress;
using mapdata::MapPoint;
using mapdata::RawPoint;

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
    "                GPX hold longitude/latitude on WGS 84 only; GeoJSON names\n"
    "                a system by its EPSG code, so one without is refused, as\n"
    "                are geocentric systems)\n"
    "  -lco NAME=VALUE  a layer creation option of the driver (repeat for more;\n"
    "                ogrinfo --format DRIVER lists them); an option that sets\n"
    "                the digits leaves the numbers as the driver writes them\n"
    "  --where EXPR  only the polylines for which the OGR SQL expression on\n"
    "                source, polyline and points holds (\"points > 100\")\n"
    "  --quiet       no progress line on a terminal during long work\n"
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
    "FILE - is standard input (a map file or raw map text).\n"
    "Exit code 0, 1 for an unreadable or unknown file, 2 for the command line,\n"
    "3 when the output cannot be written.\n";

struct ExportRun {
  std::vector<std::string> inputs;
  std::string output;
  std::string driver_name;  // empty: from the extension
  std::string layer_name;
  std::string target_text;                 // --t-srs as given; empty: WGS 84
  std::vector<std::string> layer_options;  // -lco NAME=VALUE, in order
  std::string where;                       // --where: the polylines kept
  std::unique_ptr<OGRFeatureQuery> query;  // --where compiled on kQueryFields
  bool whole_lines = false;                // --whole-lines: no split at the 180th meridian
  OGRSpatialReference target;
  std::unique_ptr<OGRCoordinateTransformation> transformation;  // none: the values as read
  GDALDriver* driver = nullptr;
  OutputFile out;  // its staging folder is where the driver makes its files
  GDALDataset* dataset = nullptr;
  OGRLayer* layer = nullptr;
  bool wkt_field = false;  // CSV: the geometry goes in a WKT column of our own text
  // GeoJSON of the default layout is written by our own writer; every
  // other format, and GeoJSON with layer options or another system, by
  // the driver.
  std::unique_ptr<GeoJsonWriter> geojson;
  std::unique_ptr<OGRFeature> feature;
  // A text format whose numbers the driver writes with a fixed count of
  // digits: the values written, in order, for the rewrite that follows.
  bool rewrite = false;
  CoordinateText coordinates{};
  ValueSpill expected;
  double box[4] = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  // The fields' places in the layer: KML and GPX layers begin with fields
  // of their own (Name, Description; name, cmt, desc, ...).
  int wkt_index = -1, source_index = -1, polyline_index = -1, points_index = -1;
  std::uint64_t features = 0, points = 0;
};

// One input file as it is read: the polyline being gathered, and what the
// checks that end the run have found so far.
struct InputLines {
  std::string source;            // the file's name without its directories
  std::string source_utf8;       // the same as an attribute: valid UTF-8
  std::string label;             // the file in messages
  std::vector<double> lon, lat;  // the points of the polyline being read
  std::size_t polylines = 0;     // polylines begun so far
  std::size_t parts = 0;         // line strings made so far (after --where and the split)
  std::uint64_t not_finite = 0;  // points no GIS format can hold
  std::string transform_fault;   // the first point that cannot be transformed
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
    if (name == "--quiet" && !arg.has_value) {
      SetProgressQuiet(true);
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
    } else if (name == "-lco" || name == "--lco") {
      if (value.find('=') == std::string::npos || value[0] == '=')
        FailUsage("export", "-lco wants NAME=VALUE, not '" + value + "'");
      run.layer_options.push_back(value);
    } else if (name == "--where") {
      if (value.empty()) FailUsage("export", "empty --where");
      run.where = value;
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
  if (driver == "KML" || driver == "LIBKML" || driver == "GPX" || driver == "GeoJSONSeq") {
    FailUsage("export", "--t-srs: " + driver + " holds longitude/latitude on WGS 84 only, not '" +
                            run.target_text + "'");
  }
  // Lines of x and y: a geocentric system has three axes through the
  // earth's centre, and the points would be written with their z lost.
  if (target.IsGeocentric()) {
    FailUsage("export", "--t-srs: '" + run.target_text +
                            "' is geocentric (x, y, z from the earth's centre); export writes "
                            "lines of two coordinates");
  }
  // GeoJSON names a system by its EPSG code alone; a file of another
  // system would say nothing and read back as WGS 84 degrees.
  if (driver == "GeoJSON") {
    OGRSpatialReference named = target;
    named.AutoIdentifyEPSG();
    const char* authority = named.GetAuthorityName(nullptr);
    if (authority == nullptr || std::string(authority) != "EPSG" ||
        named.GetAuthorityCode(nullptr) == nullptr) {
      FailUsage("export",
                "--t-srs: GeoJSON names a reference system only by its EPSG code, "
                "and '" +
                    run.target_text + "' has none");
    }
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
void RemoveScratch(ExportRun& run) {
  run.feature.reset();
  run.geojson.reset();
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
  // The user's own options come last and win.
  for (const std::string& option : run.layer_options) {
    const std::size_t equals = option.find('=');
    options.SetNameValue(option.substr(0, equals).c_str(), option.substr(equals + 1).c_str());
  }
  return options;
}

// An option the driver does not list would be passed over with a warning
// and the file written without it; it is refused before anything is read.
bool DriverListsLayerOption(const ExportRun& run, const std::string& name) {
  const char* list = run.driver->GetMetadataItem(GDAL_DS_LAYER_CREATIONOPTIONLIST);
  CPLXMLNode* root = list == nullptr ? nullptr : CPLParseXMLString(list);
  bool listed = false;
  const CPLXMLNode* options =
      root == nullptr ? nullptr : CPLGetXMLNode(root, "=LayerCreationOptionList");
  for (const CPLXMLNode* node = options ? options->psChild : nullptr; node && !listed;
       node = node->psNext) {
    listed = node->eType == CXT_Element && std::string(node->pszValue) == "Option" &&
             Lower(CPLGetXMLValue(node, "name", "")) == Lower(name);
  }
  if (root != nullptr) CPLDestroyXMLNode(root);
  return listed;
}

void CheckLayerOptions(const ExportRun& run) {
  for (const std::string& option : run.layer_options) {
    const std::string name = option.substr(0, option.find('='));
    if (DriverListsLayerOption(run, name)) continue;
    FailUsage("export", "-lco " + name + ": " + run.driver->GetDescription() +
                            " layers take no such option (ogrinfo --format \"" +
                            run.driver->GetDescription() + "\" lists those they take)");
  }
}

// True when the user's options set how many digits the driver writes: the
// file then holds the numbers as asked, not their shortest full texts.
bool UserSetsPrecision(const ExportRun& run) {
  for (const std::string& option : run.layer_options) {
    const std::string name = Lower(option.substr(0, option.find('=')));
    if (name == "coordinate_precision" || name == "significant_figures") return true;
  }
  return false;
}

// --where is an OGR SQL expression on the attributes every feature gets,
// whatever names the format gives them (GPX puts "ogr_" before each).
OGRFeatureDefn* QueryFields() {
  static OGRFeatureDefn* definition = [] {
    auto* d = new OGRFeatureDefn("polylines");
    d->Reference();
    OGRFieldDefn source("source", OFTString);
    OGRFieldDefn polyline("polyline", OFTInteger);
    OGRFieldDefn points("points", OFTInteger);
    d->AddFieldDefn(&source);
    d->AddFieldDefn(&polyline);
    d->AddFieldDefn(&points);
    return d;
  }();
  return definition;
}

void CompileWhere(ExportRun& run) {
  if (run.where.empty()) return;
  run.query = std::make_unique<OGRFeatureQuery>();
  CPLErrorReset();
  if (run.query->Compile(QueryFields(), run.where.c_str()) != OGRERR_NONE) {
    FailUsage("export", "--where: '" + run.where + "' is no expression on source, polyline " +
                            "and points" + (LastGdalError().empty() ? "" : ": " + LastGdalError()));
  }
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

// Our own GeoJSON writer gives the driver's bytes for the layout export
// asks of it; layer options and other systems are left to the driver.
bool WritesOwnGeoJson(const ExportRun& run) {
  return std::string(run.driver->GetDescription()) == "GeoJSON" && run.layer_options.empty() &&
         run.target_text.empty();
}

// The values a text format's rewrite expects are kept as they are written.
void StartRewrite(ExportRun& run) {
  const bool y_first = run.target.EPSGTreatsAsLatLong() || run.target.EPSGTreatsAsNorthingEasting();
  run.rewrite = !UserSetsPrecision(run) &&
                FindCoordinateText(run.driver->GetDescription(), y_first, run.coordinates);
  if (run.rewrite && !run.expected.Open(run.out.staging))
    FailOutput(run, std::string("cannot create: ") + std::strerror(errno));
}

void CreateGdalLayer(ExportRun& run);

void CreateOutput(ExportRun& run) {
  std::string error;
  if (!OpenStagedOutput(run.out, run.output, "zmtool", true, error))
    Fail(kExitOutput, run.output + ": cannot create: " + error);
  if (run.out.kind == OutputKind::kFile) run.out.set_names = OutputSetNames(run);
  if (WritesOwnGeoJson(run)) {
    run.geojson = std::make_unique<GeoJsonWriter>();
    if (!run.geojson->Open(run.out.staging + "/" + StagedName(run), run.layer_name))
      FailOutput(run, std::string("cannot create: ") + std::strerror(errno));
    return;
  }
  CreateGdalLayer(run);
  StartRewrite(run);
}

void CreateGdalLayer(ExportRun& run) {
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
  run.feature = std::make_unique<OGRFeature>(run.layer->GetLayerDefn());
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
void PutWktLine(const double* x, const double* y, std::size_t count, std::string& text) {
  text = "LINESTRING (";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += ShortestDoubleText(x[i]);
    text += ' ';
    text += ShortestDoubleText(y[i]);
  }
  text += ')';
}

void WriteGdalFeature(ExportRun& run, const InputLines& lines, std::size_t number, const double* x,
                      const double* y, std::size_t count) {
  OGRFeature& feature = *run.feature;
  feature.SetFID(OGRNullFID);
  feature.SetField(run.source_index, lines.source_utf8.c_str());
  feature.SetField(run.polyline_index, static_cast<int>(number));
  feature.SetField(run.points_index, static_cast<int>(count));
  if (run.wkt_field) {
    std::string wkt;
    PutWktLine(x, y, count, wkt);
    feature.SetField(run.wkt_index, wkt.c_str());
  } else {
    OGRLineString line;
    line.setPoints(static_cast<int>(count), x, y);
    feature.SetGeometry(&line);
  }
  if (run.layer->CreateFeature(&feature) != OGRERR_NONE) FailOutput(run, "cannot write a feature");
  if (!run.rewrite) return;
  for (std::size_t i = 0; i < count; ++i) {
    run.box[0] = std::min(run.box[0], x[i]);
    run.box[1] = std::min(run.box[1], y[i]);
    run.box[2] = std::max(run.box[2], x[i]);
    run.box[3] = std::max(run.box[3], y[i]);
    run.expected.Put(run.coordinates.latitude_first ? y[i] : x[i]);
    run.expected.Put(run.coordinates.latitude_first ? x[i] : y[i]);
  }
}

// One line string: a polyline, or a part of one cut at the meridian.
void WritePart(ExportRun& run, InputLines& lines, std::size_t number, double* x, double* y,
               std::size_t count) {
  ++lines.parts;
  if (run.transformation) {
    std::vector<int> ok(count, 0);
    run.transformation->Transform(static_cast<int>(count), x, y, nullptr, ok.data());
    for (std::size_t i = 0; i < count; ++i) {
      if (ok[i] && std::isfinite(x[i]) && std::isfinite(y[i])) continue;
      lines.transform_fault = lines.label + ": polyline " + std::to_string(lines.parts) +
                              ", point " + std::to_string(i + 1) + ": cannot be transformed to " +
                              run.target_text;
      return;
    }
  }
  if (number > kMaxCount || count > kMaxCount)
    FailOutput(run, "more than 2^31 - 1 polylines or points");
  if (run.geojson) {
    run.geojson->Write(lines.source_utf8, static_cast<int>(number), x, y, count);
  } else {
    WriteGdalFeature(run, lines, number, x, y, count);
  }
  ++run.features;
  run.points += count;
}

// --where is asked of each polyline with its number and count of points.
bool Selected(const ExportRun& run, const InputLines& lines) {
  if (!run.query) return true;
  OGRFeature feature(QueryFields());
  feature.SetField(0, lines.source.c_str());
  feature.SetField(1, static_cast<GIntBig>(lines.polylines));
  feature.SetField(2, static_cast<GIntBig>(lines.lon.size()));
  return run.query->Evaluate(&feature) != 0;
}

// The polyline gathered so far, written as one line string or, across the
// 180th meridian, in parts that end on it (before any reprojection, in
// degrees), each with the polyline's number. Once the file is known to
// fail nothing more is written; its reading goes on to count the faults.
void EndPolyline(ExportRun& run, InputLines& lines) {
  if (lines.lon.empty()) return;
  if (lines.not_finite == 0 && lines.transform_fault.empty() && Selected(run, lines)) {
    geometry::MeridianSplit split;
    if (!run.whole_lines && geometry::SplitAtMeridian(lines.lon, lines.lat, {0}, split)) {
      for (std::size_t k = 0; k < split.starts.size() && lines.transform_fault.empty(); ++k) {
        const std::size_t begin = split.starts[k];
        const std::size_t end =
            k + 1 < split.starts.size() ? split.starts[k + 1] : split.lon.size();
        WritePart(run, lines, lines.polylines, split.lon.data() + begin, split.lat.data() + begin,
                  end - begin);
      }
    } else {
      WritePart(run, lines, lines.polylines, lines.lon.data(), lines.lat.data(), lines.lon.size());
    }
  }
  lines.lon.clear();
  lines.lat.clear();
}

void AddPoint(ExportRun& run, InputLines& lines, bool starts_polyline, double longitude,
              double latitude) {
  // The first point starts a polyline whatever its flag says.
  if (starts_polyline || lines.polylines == 0) {
    EndPolyline(run, lines);
    ++lines.polylines;
  }
  if (!std::isfinite(longitude) || !std::isfinite(latitude)) ++lines.not_finite;
  lines.lon.push_back(longitude);
  lines.lat.push_back(latitude);
}

// An input opened and told by its content; false after its complaint.
bool OpenInput(const std::string& name, OpenedFile& opened) {
  if (!OpenAndDetect(name, opened, RawTextInput::kTaken)) return false;
  if (opened.kind == FileKind::kRawText || IsMapKind(opened.kind)) return true;
  Complain(WrongKindMessage(opened, "export", RawTextInput::kTaken));
  CloseInputFile(opened.file);
  return false;
}

// Every input is opened and told by its content before the output is
// begun, so one that cannot be read is refused with nothing made. Each is
// closed again until its turn: a long list of files would run out of
// descriptors.
void CheckInputs(const ExportRun& run) {
  for (const std::string& name : run.inputs) {
    OpenedFile opened;
    if (!OpenInput(name, opened)) Finish(kExitFailed);
    CloseInputFile(opened.file);
  }
}

[[noreturn]] void FailInput(ExportRun& run, const std::string& message) {
  RemoveScratch(run);
  Fail(kExitFailed, message);
}

// Map files and raw text, the latter read by the converter's own reading
// loop so that the points are those it would convert, written polyline by
// polyline as they are read. A fault ends the run with the output not
// made.
void ExportInput(ExportRun& run, const std::string& name) {
  OpenedFile opened;
  if (!OpenInput(name, opened)) {
    RemoveScratch(run);
    Finish(kExitFailed);
  }
  InputLines lines;
  lines.source = BaseName(opened.file.name);
  lines.source_utf8 = ValidUtf8(lines.source);
  lines.label = opened.file.name;
  InputPointSink sink;
  std::uint64_t read = 0;
  sink.map_point = [&](const unsigned char*, const MapPoint& point) {
    // Six-byte reals have 40 significant bits and singles 24: doubles hold
    // them exactly. ZM0 hundredths are divided by 100 as the decoder does.
    AddPoint(run, lines, point.starts_polyline, ExtendedToDouble(point.longitude),
             ExtendedToDouble(point.latitude));
    AdvanceProgress(++read);
  };
  sink.raw_point = [&](const RawPoint& point, std::string_view) {
    AddPoint(run, lines, point.starts_polyline, ExtendedToDouble(point.longitude),
             ExtendedToDouble(point.latitude));
    AdvanceProgress(++read);
  };
  StartProgress("export: writing " + lines.label, "points", 0);
  std::string message;
  if (!ReadInputPoints(opened, sink, message)) FailInput(run, message);
  EndPolyline(run, lines);
  EndProgress();
  // An infinity or NaN would make invalid GeoJSON or WKT; a converted file
  // never holds one, a damaged one or a raw number beyond double range can.
  if (lines.not_finite > 0) {
    FailInput(run, lines.label + ": points that are no finite double (infinite or not a number): " +
                       std::to_string(lines.not_finite));
  }
  if (!lines.transform_fault.empty()) FailInput(run, lines.transform_fault);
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

// Writes every coordinate of a text format as the shortest text of its
// exact value: the file the driver made is copied in one pass, its numbers
// replaced, and the copy put in its place.
void ShortenCoordinates(ExportRun& run) {
  if (!run.rewrite) return;
  if (!run.expected.Rewind()) FailOutput(run, std::string("cannot write: ") + std::strerror(errno));
  const std::string path = run.out.staging + "/" + StagedName(run);
  const std::string shortened = run.out.staging + "/zmtool-shortened";
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) FailOutput(run, std::string("cannot read back: ") + std::strerror(errno));
  std::FILE* out = std::fopen(shortened.c_str(), "wb");
  if (out == nullptr) {
    std::fclose(in);
    FailOutput(run, std::string("cannot write: ") + std::strerror(errno));
  }
  CPLErrorReset();
  bool failed = false;
  const bool ok = RewriteCoordinateText(in, out, run.coordinates, run.expected, run.box, failed);
  std::fclose(in);
  const bool closed = std::fclose(out) == 0;
  if (failed || !closed) FailOutput(run, "cannot write its coordinates in full");
  if (!ok) FailOutput(run, "cannot find its coordinates to write them in full");
  if (std::rename(shortened.c_str(), path.c_str()) != 0)
    FailOutput(run, std::string("cannot write: ") + std::strerror(errno));
}

// Closes the dataset and moves what the driver made (one file, or several
// for a shapefile) beside the output name.
void FinishOutput(ExportRun& run) {
  if (run.geojson) {
    if (!run.geojson->Close())
      FailOutput(run, std::string("cannot write: ") + std::strerror(errno));
    run.geojson.reset();
  } else {
    if (run.dataset->TestCapability(ODsCTransactions) &&
        run.dataset->CommitTransaction() != OGRERR_NONE)
      FailOutput(run, "cannot write");
    run.feature.reset();
    CPLErrorReset();
    GDALClose(run.dataset);
    run.dataset = nullptr;
    if (CPLGetLastErrorType() == CE_Failure || CPLGetLastErrorType() == CE_Fatal)
      FailOutput(run, "cannot write");
    if (const int failure = WatchedWriteFailure(); failure != 0)
      FailOutput(run, std::string("cannot write: ") + std::strerror(failure));
  }
  CheckDriverMadeOutput(run);
  ShortenCoordinates(run);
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
  CheckLayerOptions(run);
  CompileWhere(run);
  CheckOutputTakesFormat(run);
  CheckInputs(run);
  // The output is made in its scratch place as the inputs are read, so a
  // bad one leaves nothing behind.
  CreateOutput(run);
  for (const std::string& input : run.inputs) ExportInput(run, input);
  FinishOutput(run);
  Complain("export: " + Counted(run.features, "polyline", "polylines") + ", " +
           Counted(run.points, "point", "points"));
  return kExitOk;
}
