// zmtool import: the lines and polygons of any vector data source GDAL/OGR
// opens, as the raw map text the converter reads or the map file it makes
// of that text.

#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "common/OptionNumbers.h"
#include "common/OutputFile.h"
#include "common/Progress.h"
#include "geometry/Box.h"
#include "zmtool/DoubleText.h"
#include "zmtool/GdalSupport.h"
#include "zmtool/GmtText.h"
#include "zmtool/ImportNetwork.h"
#include "zmtool/ImportOutput.h"
#include "zmtool/ImportSources.h"
#include "zmtool/Subcommands.h"
#include "zmtool/Tool.h"

using common::CommandArgument;
using common::EndProgress;
using common::IsInputFile;
using common::kExitFailed;
using common::kExitOk;
using common::kExitOutput;
using common::NextArgument;
using common::OptionWalk;
using common::ParseOptionCount;
using common::SetProgressQuiet;
using common::StartProgress;
using common::StepProgress;

namespace {

constexpr const char* kImportHelp =
    "Usage: zmtool import [OPTION]... SOURCE -o OUT\n"
    "   or: zmtool import [OPTION]... SOURCE... -o DIR/\n"
    "Writes the lines and polygons of a vector data source as raw map text\n"
    "for the converter, or as the map file the converter makes of that text.\n"
    "SOURCE is anything GDAL/OGR opens: a shapefile,\n"
    "GeoPackage, GeoJSON, KML, GPX, FlatGeobuf, GMT or CSV file, a directory\n"
    "of shapefiles, a zip archive as /vsizip/archive.zip, ...\n"
    "Some sources are read as people have them:\n"
    "  - GMT multisegment text (any name): a file GDAL does not open whose\n"
    "    first line that is no # comment begins with '>'. Each '>' line starts\n"
    "    a polyline; the other lines hold longitude and latitude as the first\n"
    "    two columns, separated by blanks or tabs. It is read as one layer,\n"
    "    segments, with each segment's header text in the field header.\n"
    "  - CSV without a WKT column: columns named lat, latitude or y and lon,\n"
    "    long, longitude or x (any case) make each row a point.\n"
    "  - GPX: its tracks and routes; waypoints too with --points.\n"
    "Coordinates are transformed to longitude/latitude on WGS 84 and\n"
    "longitudes past +-180 wrapped into -180..180. A layer without a reference\n"
    "system is taken as longitude/latitude already (and said so); one whose\n"
    "coordinates lie outside +-180/+-90 is refused (--s-srs names its system).\n"
    "Every line string and every polygon ring (closed: its first\n"
    "point repeated at the end) becomes one polyline, each part of a\n"
    "multi-part geometry one polyline, from every geometry field of a layer;\n"
    "curves are made lines by OGR. Empty\n"
    "geometries are skipped and counted, and so are points (without\n"
    "--points) where the source holds lines or polygons as well. A feature\n"
    "whose geometry cannot be read fails the import (see --skip-failures).\n"
    "OUT decides what is written: *.ZM1 or - (standard output) raw text, one\n"
    "\"latitude longitude\" line per point, CR LF line ends and an empty line\n"
    "between polylines, each number the shortest text that gives back the\n"
    "source's double; *.ZM3, *.ZM2 or *.ZM0 the map file the converter writes\n"
    "for that text (same bytes; a point it refuses fails the import). Any\n"
    "other name is refused (zmtool export writes GIS formats). The output is\n"
    "written under a temporary name and renamed when complete. With -o DIR/\n"
    "(an existing folder) each SOURCE gives DIR/NAME.ZMx, NAME its file name\n"
    "without extension; a SOURCE that is a folder gives one file for each\n"
    "vector file in it (files of a shapefile's set count once). A source\n"
    "that fails stops the batch; the files written before it stay.\n"
    "GDAL fetches /vsicurl/, /vsis3/ (and the other cloud paths) and http,\n"
    "https and ftp URLs over the network; import connects nowhere, whatever\n"
    "the source names inside (a VRT's sources, say), without --allow-network.\n"
    "  --layer NAME      read this layer (repeat for more; default: every layer)\n"
    "  --where SQL       attribute filter, an OGR SQL WHERE clause\n"
    "  -oo, --open-option NAME=VALUE\n"
    "                    an open option for the GDAL driver (repeat for more):\n"
    "                    -oo X_POSSIBLE_NAMES=east for a CSV file, say\n"
    "  --bbox W,S,E,N    only features that meet this box (degrees of longitude\n"
    "                    and latitude; W/E/S/N with slashes). W above E runs\n"
    "                    across the 180th meridian: both sides are read\n"
    "  --points          point geometries become one-point polylines (without\n"
    "                    it they are skipped; a source of points alone is\n"
    "                    refused)\n"
    "  --max-points N    split polylines longer than N points (N at least 2);\n"
    "                    the pieces share their end points, so lines stay\n"
    "                    joined\n"
    "  --s-srs SRS       the source's reference system (EPSG:N, a WKT or PROJ\n"
    "                    text, a .prj file), in place of what the source says\n"
    "  --keep-longitudes write longitudes as they come (0..360, say)\n"
    "  --skip-failures   skip and count the features and layers that cannot be\n"
    "                    read or transformed, instead of failing\n"
    "  --allow-network   let GDAL connect to the servers the source names\n"
    "  --form ZMx        with -o DIR/: what each file is (ZM1, ZM3, ZM2 or\n"
    "                    ZM0; default ZM2, the converter's default)\n"
    "  -o OUT            the file to write (see above)\n"
    "  --quiet           no progress line on a terminal during long work\n"
    "A summary goes to standard error: features, polylines, points, skipped.\n"
    "Exit code 0, 1 for a source that cannot be read or holds nothing to\n"
    "write, 2 for the command line, 3 when the output cannot be written.\n";

// What the command line asks, for every source.
struct ImportOptions {
  std::vector<std::string> sources;
  std::string output;
  bool batch = false;  // -o DIR/: one output per source
  ImportForm form = ImportForm::kZm2;
  bool has_form = false;
  std::vector<std::string> layer_names;
  CPLStringList open_options;
  bool has_where = false;
  std::string where;
  bool has_bbox = false;
  geometry::GeoBox bbox;
  bool points = false;
  std::uint64_t max_points = 0;  // 0: no limit
  bool keep_longitudes = false;
  bool skip_failures = false;
  bool allow_network = false;
  std::string source_system;  // --s-srs as given; "" for none
  OGRSpatialReference source_reference;
};

// One source and its output.
struct ImportRun {
  explicit ImportRun(const ImportOptions& given) : options(given) {}
  const ImportOptions& options;
  std::string source;
  std::string output;
  ImportForm form = ImportForm::kRawText;

  ImportWriter writer;
  std::uint64_t features = 0, polylines = 0, points_written = 0, skipped = 0;
  std::uint64_t points_skipped = 0;  // point geometries left out without --points
  std::uint64_t wrapped = 0;         // longitudes brought into -180..180
  std::uint64_t failed_features = 0, failed_layers = 0;  // with --skip-failures
  std::vector<int> transformed;

  // What reading a feature's geometries counts before it is written.
  struct Counts {
    std::uint64_t skipped, points_skipped, wrapped;
  };
  Counts counts() const { return {skipped, points_skipped, wrapped}; }
  void restore(const Counts& c) {
    skipped = c.skipped;
    points_skipped = c.points_skipped;
    wrapped = c.wrapped;
  }
};

// The flags without a value.
bool TakeImportFlag(ImportOptions& run, const std::string& name) {
  bool* flag = name == "--points"            ? &run.points
               : name == "--keep-longitudes" ? &run.keep_longitudes
               : name == "--skip-failures"   ? &run.skip_failures
               : name == "--allow-network"   ? &run.allow_network
                                             : nullptr;
  if (flag != nullptr) *flag = true;
  if (name == "--quiet") SetProgressQuiet(true);
  return flag != nullptr || name == "--quiet";
}

// What is written is settled here, before GDAL opens anything: a name of
// no form import writes is refused, not found out after reading.
void CheckImportOutput(ImportOptions& run) {
  if (run.output.empty()) FailUsage("import", "no output named (-o OUT.ZM1)");
  std::error_code error;
  run.batch = run.output.ends_with('/') || std::filesystem::is_directory(run.output, error);
  if (run.batch) {
    if (!std::filesystem::is_directory(run.output, error))
      Fail(kExitOutput, run.output + ": is no folder (-o DIR/ writes into an existing folder)");
    return;
  }
  if (run.sources.size() > 1)
    FailUsage("import", "several sources want -o DIR/, a folder for one output each");
  if (run.has_form)
    FailUsage("import", "--form is for -o DIR/; a single output's name gives its form");
  if (!FormOfOutputName(run.output, run.form)) {
    FailUsage("import", run.output +
                            ": import writes raw map text (*.ZM1, or - for standard output) or "
                            "map files (*.ZM3, *.ZM2, *.ZM0); zmtool export writes GIS formats");
  }
}

void ParseImportArguments(ImportOptions& run, int argc, char** argv) {
  OptionWalk walk = MakeArgWalk(argc, argv);
  std::vector<std::string>& sources = run.sources;
  CommandArgument arg;
  while (NextArgument(walk, arg)) {
    if (!arg.is_option) {
      sources.push_back(arg.text);
      continue;
    }
    const std::string& name = arg.name;
    if (name == "--help" || name == "-h") {
      PutText(stdout, kImportHelp);
      Finish(kExitOk);
    }
    if (!arg.has_value && TakeImportFlag(run, name)) continue;
    const std::string value = OptionValue(walk, "import", arg);
    if (name == "-o" || name == "--output") {
      if (value.empty()) FailUsage("import", "empty output name");
      run.output = value;
    } else if (name == "--layer") {
      run.layer_names.push_back(value);
    } else if (name == "-oo" || name == "--open-option") {
      const std::size_t equals = value.find('=');
      if (equals == 0 || equals == std::string::npos)
        FailUsage("import", name + " wants NAME=VALUE, not '" + value + "'");
      run.open_options.AddString(value.c_str());
    } else if (name == "--where") {
      run.has_where = true;
      run.where = value;
    } else if (name == "--bbox") {
      std::string error;
      if (!geometry::ParseGeoBox(value, run.bbox, error))
        FailUsage("import", "--bbox '" + value + "': " + error);
      run.has_bbox = true;
    } else if (name == "--s-srs") {
      if (value.empty()) FailUsage("import", "--s-srs wants a reference system, not ''");
      run.source_system = value;
    } else if (name == "--form") {
      if (!ParseFormName(value, run.form))
        FailUsage("import", "--form wants ZM1, ZM3, ZM2 or ZM0, not '" + value + "'");
      run.has_form = true;
    } else if (name == "--max-points") {
      if (!ParseOptionCount(value, run.max_points) || run.max_points < 2) {
        FailUsage("import", "--max-points wants a whole number of at least 2, not '" + value + "'");
      }
    } else {
      FailUsage("import", "unknown option " + name);
    }
  }
  if (sources.empty()) FailUsage("import", "no source named");
  CheckImportOutput(run);
  if (!run.allow_network) {
    for (const std::string& source : sources) {
      if (NamesNetworkSource(source))
        FailUsage("import",
                  source + ": is read over the network; --allow-network lets zmtool connect");
    }
  }
}

// The source's system from --s-srs, read once GDAL is kept off the network
// (a system may be given as a URL).
void ReadSourceSystem(ImportOptions& run) {
  if (run.source_system.empty()) return;
  if (run.source_reference.SetFromUserInput(run.source_system.c_str()) != OGRERR_NONE) {
    FailUsage("import", "--s-srs wants a reference system GDAL knows (EPSG:N, say), not '" +
                            run.source_system + "'");
  }
  run.source_reference.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
}

// Fails with the message, after the temporary output is gone. A failure
// that follows a refused connection says so too: the driver's own words
// ("cannot open") hide why.
[[noreturn]] void FailImport(ImportRun& run, int code, const std::string& message) {
  run.writer.Abandon();
  const std::string target = RefusedNetworkTarget();
  if (target.empty()) Fail(code, message);
  Fail(code, message + "; " + run.source + " reads " + target +
                 " over the network; zmtool connects nowhere without --allow-network");
}

// GDAL's errors while a source opens, in order: a driver often ends with a
// general one ("Failed to read GeoJSON data") after the one that says why.
void CollectOpenError(CPLErr level, CPLErrorNum, const char* message) {
  auto* errors = static_cast<std::string*>(CPLGetErrorHandlerUserData());
  if (level == CE_Warning) {
    Complain(std::string("GDAL warning: ") + message);
  } else if (level >= CE_Failure && errors->find(message) == std::string::npos) {
    if (!errors->empty()) *errors += "; ";
    *errors += message;
  }
}

// A CSV file gives points from columns of these names (compared without
// regard to case); GDAL looks for none unless told.
constexpr const char* kLongitudeNames = "lon,long,longitude,x";
constexpr const char* kLatitudeNames = "lat,latitude,y";

GdalDataset OpenWithOptions(const ImportRun& run, const CPLStringList& options,
                            std::string& errors) {
  CPLPushErrorHandlerEx(CollectOpenError, &errors);
  GdalDataset dataset(GDALDataset::Open(run.source.c_str(),
                                        GDAL_OF_VECTOR | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR,
                                        nullptr, options.List()));
  CPLPopErrorHandler();
  return dataset;
}

bool HasGeometryField(GDALDataset& dataset) {
  for (OGRLayer* layer : dataset.GetLayers()) {
    if (layer->GetLayerDefn()->GetGeomFieldCount() > 0) return true;
  }
  return false;
}

// A CSV file without geometry of its own (a WKT column, or one the user's
// open options name) is opened again with the coordinate column names, so
// that rows of latitude and longitude become points. A file with both keeps
// its WKT lines.
GdalDataset OpenCsvCoordinates(const ImportRun& run, GdalDataset dataset, std::string& errors) {
  if (!dataset || dataset->GetDriver() == nullptr ||
      std::string(dataset->GetDriver()->GetDescription()) != "CSV" ||
      run.options.open_options.FetchNameValue("X_POSSIBLE_NAMES") != nullptr ||
      run.options.open_options.FetchNameValue("Y_POSSIBLE_NAMES") != nullptr ||
      HasGeometryField(*dataset))
    return dataset;
  CPLStringList options(run.options.open_options);
  options.SetNameValue("X_POSSIBLE_NAMES", kLongitudeNames);
  options.SetNameValue("Y_POSSIBLE_NAMES", kLatitudeNames);
  dataset.reset();
  return OpenWithOptions(run, options, errors);
}

GdalDataset OpenSource(ImportRun& run) {
  // GeoJSON objects are read whole, and GDAL refuses those above a size
  // limit (200 MB of its memory); one long coastline line exceeds it, and
  // the memory follows the file's size anyway.
  CPLSetThreadLocalConfigOption("OGR_GEOJSON_MAX_OBJ_SIZE", "0");
  std::string errors;
  GdalDataset dataset =
      OpenCsvCoordinates(run, OpenWithOptions(run, run.options.open_options, errors), errors);
  if (dataset) return dataset;
  // The start decides, so a large file of something else is not read whole.
  std::string text;
  if (StartsAsGmtText(run.source) && ReadFileText(run.source, text, std::string::npos))
    return ReadGmtText(run.source, text);
  const std::string why = errors.empty() ? LastGdalError() : errors;
  // A raster opens as one; say so rather than pass on a driver's puzzle.
  GDALDriverH raster = GDALIdentifyDriverEx(run.source.c_str(), GDAL_OF_RASTER, nullptr, nullptr);
  if (raster != nullptr && GDALGetMetadataItem(raster, GDAL_DCAP_VECTOR, nullptr) == nullptr) {
    FailImport(run, kExitFailed,
               run.source + ": is raster data (" + GDALGetDriverShortName(raster) +
                   "); import reads vector layers");
  }
  FailImport(run, kExitFailed,
             run.source + ": cannot be opened as vector data" +
                 (why.empty() ? std::string() : ": " + why));
}

// A GPX file's layers by default: its tracks and routes, and its waypoints
// with --points. Its route_points and track_points layers repeat the routes'
// and tracks' points one by one.
std::vector<OGRLayer*> GpxLayers(const ImportRun& run, GDALDataset& dataset) {
  std::vector<OGRLayer*> layers;
  for (const char* name : {"waypoints", "routes", "tracks"}) {
    if (std::strcmp(name, "waypoints") == 0 && !run.options.points) continue;
    if (OGRLayer* layer = dataset.GetLayerByName(name)) layers.push_back(layer);
  }
  return layers;
}

std::vector<OGRLayer*> ChooseLayers(const ImportRun& run, GDALDataset& dataset) {
  std::vector<OGRLayer*> layers;
  if (run.options.layer_names.empty()) {
    const GDALDriver* driver = dataset.GetDriver();
    if (driver != nullptr && std::string(driver->GetDescription()) == "GPX") {
      layers = GpxLayers(run, dataset);
    } else {
      for (OGRLayer* layer : dataset.GetLayers()) layers.push_back(layer);
    }
    if (layers.empty()) Fail(kExitFailed, run.source + ": holds no vector layers");
    return layers;
  }
  for (const std::string& name : run.options.layer_names) {
    OGRLayer* layer = dataset.GetLayerByName(name.c_str());
    if (layer == nullptr) {
      std::string known;
      for (OGRLayer* other : dataset.GetLayers()) {
        known += known.empty() ? "" : ", ";
        known += other->GetName();
      }
      Fail(kExitFailed, run.source + ": has no layer '" + name +
                            "' (layers: " + (known.empty() ? "none" : known) + ")");
    }
    layers.push_back(layer);
  }
  return layers;
}

// How one geometry field's coordinates become longitude and latitude on
// WGS 84: a transformation from its reference system (--s-srs in place of
// the source's), or none where it is in them already (the values then pass
// untouched) or has no reference system (`bare`: its coordinates must then
// look like degrees). False when the system cannot be transformed.
struct FieldSystem {
  std::unique_ptr<OGRCoordinateTransformation> transformation;
  bool bare = false;
};

bool MakeFieldSystem(const ImportRun& run, OGRLayer& layer, int field, FieldSystem& system,
                     std::string& error) {
  const OGRSpatialReference* source =
      run.options.source_system.empty()
          ? layer.GetLayerDefn()->GetGeomFieldDefn(field)->GetSpatialRef()
          : &run.options.source_reference;
  system = FieldSystem{};
  if (source == nullptr) {
    system.bare = true;
    return true;
  }
  const OGRSpatialReference target = LonLatWgs84();
  if (source->IsSame(&target)) return true;
  system.transformation.reset(OGRCreateCoordinateTransformation(source, &target));
  if (system.transformation) return true;
  error = "its reference system cannot be transformed to longitude/latitude" +
          (LastGdalError().empty() ? std::string() : ": " + LastGdalError());
  return false;
}

std::string LayerLabel(const ImportRun& run, OGRLayer& layer) {
  return run.source + ": layer '" + layer.GetName() + "'";
}

// The box is given in degrees; the layer filters in its own coordinates.
// A box across the 180th meridian is two rectangles of GIS longitudes
// (-180..180), one on each side, and the filter takes both.
void SetBoxFilter(const ImportRun& run, OGRLayer& layer,
                  const OGRCoordinateTransformation* transformation) {
  const geometry::LongitudeRuns runs = geometry::FoldedLongitudeRuns(run.options.bbox);
  std::unique_ptr<OGRCoordinateTransformation> inverse(
      transformation != nullptr ? transformation->GetInverse() : nullptr);
  OGRMultiPolygon halves;
  double box[4] = {};
  for (int k = 0; k < runs.count; ++k) {
    const double degrees[4] = {runs.west[k], run.options.bbox.south, runs.east[k],
                               run.options.bbox.north};
    std::copy(degrees, degrees + 4, box);
    if (transformation != nullptr &&
        (!inverse || !inverse->TransformBounds(degrees[0], degrees[1], degrees[2], degrees[3],
                                               &box[0], &box[1], &box[2], &box[3], 21))) {
      Fail(kExitFailed, run.source + ": layer '" + layer.GetName() +
                            "': the box cannot be carried into its reference system");
    }
    OGRLinearRing ring;
    ring.addPoint(box[0], box[1]);
    ring.addPoint(box[2], box[1]);
    ring.addPoint(box[2], box[3]);
    ring.addPoint(box[0], box[3]);
    ring.closeRings();
    OGRPolygon half;
    half.addRing(&ring);
    halves.addGeometry(&half);
  }
  if (runs.count == 1) {
    layer.SetSpatialFilterRect(box[0], box[1], box[2], box[3]);
  } else {
    layer.SetSpatialFilter(&halves);
  }
}

// One polyline, or several of at most max_points points where it is
// longer; each piece starts at the last point of the one before.
void WritePolyline(ImportRun& run, const std::string& label, const std::vector<double>& lon,
                   const std::vector<double>& lat) {
  const std::size_t count = lon.size();
  const std::size_t limit =
      run.options.max_points == 0 ? count : static_cast<std::size_t>(run.options.max_points);
  std::size_t start = 0;
  std::string error;
  do {
    const std::size_t end = std::min(count, start + limit);
    if (!run.writer.AddPolyline(lon.data() + start, lat.data() + start, end - start, error))
      FailImport(run, kExitFailed, label + ": " + error);
    ++run.polylines;
    run.points_written += end - start;
    start = end - 1;
  } while (start + 1 < count);
}

// Collects the line strings and rings of one (linear) geometry.
class PartCollector : public OGRDefaultConstGeometryVisitor {
 public:
  using OGRDefaultConstGeometryVisitor::visit;
  void visit(const OGRPoint* point) override {
    if (point->IsEmpty()) {
      ++empty;
      return;
    }
    ++point_parts;
    parts.push_back({{point->getX()}, {point->getY()}, true});
  }
  void visit(const OGRLineString* line) override { Take(*line, false); }
  void visit(const OGRLinearRing* ring) override { Take(*ring, true); }

  struct Part {
    std::vector<double> x, y;
    bool point = false;  // taken only with --points
  };
  std::vector<Part> parts;
  std::uint64_t empty = 0;
  std::uint64_t point_parts = 0;

 private:
  void Take(const OGRSimpleCurve& curve, bool ring) {
    const int n = curve.getNumPoints();
    if (n == 0) {
      ++empty;
      return;
    }
    Part part;
    part.x.resize(static_cast<std::size_t>(n));
    part.y.resize(static_cast<std::size_t>(n));
    curve.getPoints(part.x.data(), sizeof(double), part.y.data(), sizeof(double));
    // Rings are stored closed; one that is not is closed here, so its last
    // side is drawn.
    if (ring && (part.x.front() != part.x.back() || part.y.front() != part.y.back())) {
      part.x.push_back(part.x.front());
      part.y.push_back(part.y.front());
    }
    parts.push_back(std::move(part));
  }
};

std::string FeatureLabel(const ImportRun& run, OGRLayer& layer, const OGRFeature& feature) {
  return LayerLabel(run, layer) + ", feature " + std::to_string(feature.GetFID());
}

// The layer as it is read: each geometry field's system.
struct LayerReading {
  std::vector<FieldSystem> fields;
};

// A longitude past +-180 taken into -180..180. The remainder is exact, so
// 190 gives -170 and nothing else moves; -0 is written as 0.
double WrapLongitude(double longitude) {
  const double wrapped = std::remainder(longitude, 360.0);
  return wrapped == 0 ? 0.0 : wrapped;
}

// Coordinates outside +-180/+-90 are no degrees: projected data whose
// source does not say so. Taken as degrees they would pass the converter
// as nonsense (or fail it with a range error far from the cause).
// A value that is no number at all is the finite test's to report.
void RefuseBareOutOfRange(ImportRun& run, const std::string& label, double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y) || (std::fabs(x) <= 180 && std::fabs(y) <= 90)) return;
  FailImport(run, kExitFailed,
             label + ": the point x " + DoubleText(x) + ", y " + DoubleText(y) +
                 " lies outside longitude -180..180 / latitude -90..90 and the layer has no "
                 "reference system; --s-srs EPSG:N names the system the source is in");
}

// Makes one part's coordinates longitude and latitude on WGS 84. False,
// with `error` set, when a point cannot be.
bool PlacePart(ImportRun& run, const std::string& label, FieldSystem& system,
               PartCollector::Part& part, std::string& error) {
  if (system.bare) {
    for (std::size_t i = 0; i < part.x.size(); ++i)
      RefuseBareOutOfRange(run, label, part.x[i], part.y[i]);
  }
  if (system.transformation) {
    run.transformed.assign(part.x.size(), 0);
    system.transformation->Transform(static_cast<int>(part.x.size()), part.x.data(), part.y.data(),
                                     nullptr, run.transformed.data());
    for (int ok : run.transformed) {
      if (!ok) {
        error = "a point cannot be transformed to longitude/latitude";
        return false;
      }
    }
  }
  for (std::size_t i = 0; i < part.x.size(); ++i) {
    if (!std::isfinite(part.x[i]) || !std::isfinite(part.y[i])) {
      error = "a coordinate is not a finite number";
      return false;
    }
    if (!run.options.keep_longitudes && std::fabs(part.x[i]) > 180) {
      part.x[i] = WrapLongitude(part.x[i]);
      ++run.wrapped;
    }
  }
  return true;
}

// The parts of one geometry field's value, placed; false with `error` set
// when it cannot be read.
bool CollectField(ImportRun& run, const std::string& label, const OGRGeometry& value,
                  FieldSystem& system, std::vector<PartCollector::Part>& parts,
                  std::string& error) {
  const OGRGeometry* geometry = &value;
  std::unique_ptr<OGRGeometry> linear;
  if (geometry->hasCurveGeometry(TRUE)) {
    linear.reset(geometry->getLinearGeometry());
    if (!linear) {
      error = "curves cannot be made lines";
      return false;
    }
    geometry = linear.get();
  }
  PartCollector collector;
  geometry->accept(&collector);
  run.skipped += collector.empty;
  // Points among lines (a KML file's placemarks, say) are left out and
  // counted; only a source of nothing else is refused, at the end.
  if (!run.options.points) run.points_skipped += collector.point_parts;
  for (PartCollector::Part& part : collector.parts) {
    if (part.point && !run.options.points) continue;
    if (!PlacePart(run, label, system, part, error)) return false;
    parts.push_back(std::move(part));
  }
  return true;
}

// A feature that cannot be read fails the import, or with --skip-failures
// is skipped, counted and named on standard error.
void FeatureFailed(ImportRun& run, const std::string& label, const std::string& why) {
  if (!run.options.skip_failures)
    FailImport(run, kExitFailed, label + ": " + why + "; --skip-failures skips such features");
  ++run.failed_features;
  Complain(label + ": skipped: " + why);
}

// Every geometry field of the feature, each line string and ring one
// polyline. Nothing of a feature is written before all of it is read, so a
// skipped one leaves no part behind.
void ImportFeature(ImportRun& run, OGRLayer& layer, const OGRFeature& feature,
                   LayerReading& reading, const std::string& read_error) {
  ++run.features;
  const std::string label = FeatureLabel(run, layer, feature);
  if (!read_error.empty()) {
    FeatureFailed(run, label, "cannot be read: " + read_error);
    return;
  }
  std::vector<PartCollector::Part> parts;
  bool any = false;
  // A skipped feature leaves the counts as they were.
  const ImportRun::Counts before = run.counts();
  for (int field = 0; field < feature.GetGeomFieldCount(); ++field) {
    const OGRGeometry* value = feature.GetGeomFieldRef(field);
    if (value == nullptr || value->IsEmpty()) continue;
    any = true;
    std::string error;
    if (!CollectField(run, label, *value, reading.fields[static_cast<std::size_t>(field)], parts,
                      error)) {
      run.restore(before);
      FeatureFailed(run, label, error);
      return;
    }
  }
  if (!any) {
    ++run.skipped;
    return;
  }
  for (const PartCollector::Part& part : parts) WritePolyline(run, label, part.x, part.y);
}

// A layer that cannot be read: the import fails, or with --skip-failures
// the layer (or its rest) is skipped, counted and named.
void LayerFailed(ImportRun& run, OGRLayer& layer, const std::string& why, const char* hint) {
  const std::string label = LayerLabel(run, layer);
  if (!run.options.skip_failures) FailImport(run, kExitFailed, label + ": " + why + hint);
  ++run.failed_layers;
  Complain(label + ": skipped: " + why);
}

bool StartLayer(ImportRun& run, OGRLayer& layer, LayerReading& reading) {
  const int count = layer.GetLayerDefn()->GetGeomFieldCount();
  reading.fields.resize(static_cast<std::size_t>(count));
  for (int field = 0; field < count; ++field) {
    std::string error;
    FieldSystem& system = reading.fields[static_cast<std::size_t>(field)];
    if (!MakeFieldSystem(run, layer, field, system, error)) {
      LayerFailed(run, layer, error, "; --skip-failures skips such layers");
      return false;
    }
    if (system.bare) {
      const char* name = layer.GetLayerDefn()->GetGeomFieldDefn(field)->GetNameRef();
      Complain(LayerLabel(run, layer) +
               (count > 1 ? std::string(", geometry field '") + name + "'," : std::string()) +
               " has no reference system; its coordinates are taken as longitude/latitude");
    }
  }
  if (run.options.has_where && layer.SetAttributeFilter(run.options.where.c_str()) != OGRERR_NONE) {
    FailImport(
        run, kExitFailed,
        LayerLabel(run, layer) + ": bad --where '" + run.options.where + "': " + LastGdalError());
  }
  if (run.options.has_bbox) {
    FieldSystem* first = reading.fields.empty() ? nullptr : &reading.fields[0];
    SetBoxFilter(run, layer, first == nullptr ? nullptr : first->transformation.get());
  }
  return true;
}

// GDAL's errors while a layer is read, in order. A driver may read ahead of
// the feature it hands on: GeoJSON takes in the whole layer at the first
// feature, so every bad geometry's error comes then. Each error is laid
// at the door of the next feature whose geometry came out missing or empty,
// which is what a driver makes of one it cannot read (a GeoPackage's
// "Unable to read geometry" comes with the feature itself).
void CollectReadError(CPLErr level, CPLErrorNum, const char* message) {
  auto* errors = static_cast<std::deque<std::string>*>(CPLGetErrorHandlerUserData());
  if (level == CE_Warning) {
    Complain(std::string("GDAL warning: ") + message);
  } else if (level >= CE_Failure) {
    std::string text = message;
    if (text.ends_with('.')) text.pop_back();
    errors->push_back(text);
  }
}

bool HasGeometry(const OGRFeature& feature) {
  for (int field = 0; field < feature.GetGeomFieldCount(); ++field) {
    const OGRGeometry* value = feature.GetGeomFieldRef(field);
    if (value != nullptr && !value->IsEmpty()) return true;
  }
  return false;
}

void ImportLayer(ImportRun& run, OGRLayer& layer) {
  LayerReading reading;
  if (!StartLayer(run, layer, reading)) return;
  layer.ResetReading();
  // The count, where the driver knows it without a pass of its own.
  const GIntBig count = layer.GetFeatureCount(FALSE);
  StartProgress("import: reading " + run.source + " layer " + layer.GetName(), "features",
                count > 0 ? static_cast<std::uint64_t>(count) : 0);
  std::uint64_t features = 0;
  std::deque<std::string> errors;
  for (;;) {
    CPLPushErrorHandlerEx(CollectReadError, &errors);
    OGRFeatureUniquePtr feature(layer.GetNextFeature());
    CPLPopErrorHandler();
    StepProgress(++features);
    if (!feature) {
      EndProgress();
      // A driver ends the reading early on a fault it cannot get past;
      // some try the attribute filter only now.
      if (!errors.empty()) {
        LayerFailed(run, layer,
                    "cannot be read" +
                        (run.options.has_where ? " with --where '" + run.options.where + "'"
                                               : std::string()) +
                        ": " + errors.front(),
                    "");
      }
      return;
    }
    std::string error;
    if (!errors.empty() && !HasGeometry(*feature)) {
      error = errors.front();
      errors.pop_front();
    }
    ImportFeature(run, layer, *feature, reading, error);
  }
}

// The file on disk behind a GDAL virtual path: "/vsizip/maps/a.zip/x.shp"
// and "/vsizip/{maps/a.zip}/x.shp" read maps/a.zip, "/vsigzip//vsitar/b.tgz"
// reads b.tgz. The longest leading part that is a regular file is the
// archive; a path that is no virtual one is its own file.
std::string ArchiveBehind(std::string path) {
  while (path.starts_with("/vsi")) {
    const std::size_t slash = path.find('/', 4);
    if (slash == std::string::npos) return path;
    path.erase(0, slash + 1);
    if (path.starts_with("{")) {
      const std::size_t close = path.find('}');
      if (close != std::string::npos) return path.substr(1, close - 1);
    }
  }
  for (std::size_t end = path.find('/', 1); end != std::string::npos;
       end = path.find('/', end + 1)) {
    struct stat info {};
    const std::string part = path.substr(0, end);
    if (stat(part.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return part;
  }
  return path;
}

// Refuses an output that is any file the source is read from: a shapefile's
// .dbf or .prj as much as its .shp, and the archive behind a /vsizip/ path.
// The output replaces its file only at the end, but by then the source has
// lost what that file held.
void RefuseSourceFiles(const ImportRun& run, GDALDataset& dataset) {
  std::vector<std::string> files = {run.source};
  char** listed = dataset.GetFileList();
  for (char** name = listed; name != nullptr && *name != nullptr; ++name) files.push_back(*name);
  CSLDestroy(listed);
  for (const std::string& file : files) {
    if (IsInputFile(run.output, ArchiveBehind(file))) FailSameFile(run.output, file);
  }
}

std::string Plural(std::uint64_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string PointsSkipped(const ImportRun& run) {
  if (run.points_skipped == 0) return "";
  return ", " + std::to_string(run.points_skipped) + " point geometr" +
         (run.points_skipped == 1 ? "y" : "ies") + " skipped";
}

// What the summary adds when there is something to say: longitudes
// wrapped, features and layers skipped with --skip-failures.
std::string SummaryNotes(const ImportRun& run) {
  std::string notes;
  if (run.wrapped > 0) notes += ", " + Plural(run.wrapped, "longitude") + " wrapped into -180..180";
  if (run.failed_features > 0)
    notes += ", " + Plural(run.failed_features, "feature") + " failed and skipped";
  if (run.failed_layers > 0)
    notes += ", " + Plural(run.failed_layers, "layer") + " failed and skipped";
  return notes;
}

// One source to one output; `batch` names the source in the summary.
void ImportSource(ImportRun& run, bool batch) {
  GdalDataset dataset = OpenSource(run);
  RefuseSourceFiles(run, *dataset);
  const std::vector<OGRLayer*> layers = ChooseLayers(run, *dataset);
  run.writer.Open(run.output, run.form);
  for (OGRLayer* layer : layers) ImportLayer(run, *layer);
  // An empty raw file is no empty map: the converter reads it as one point
  // at 0,0.
  if (run.polylines == 0) {
    FailImport(
        run, kExitFailed,
        run.source + ": no lines or polygons to write (" + Plural(run.features, "feature") + ", " +
            std::to_string(run.skipped) + " skipped as empty" + PointsSkipped(run) +
            SummaryNotes(run) + ")" +
            (run.points_skipped > 0 ? "; --points makes each point a one-point polyline" : ""));
  }
  run.writer.Commit();
  Complain("import: " + (batch ? run.source + " -> " + run.output + ": " : std::string()) +
           Plural(run.features, "feature") + ", " + Plural(run.polylines, "polyline") + ", " +
           Plural(run.points_written, "point") + ", " + std::to_string(run.skipped) +
           " skipped (empty)" + PointsSkipped(run) + SummaryNotes(run));
}

}  // namespace

int RunImport(int argc, char** argv) {
  ImportOptions options;
  ParseImportArguments(options, argc, argv);
  StartGdal();
  if (!options.allow_network) KeepGdalOffTheNetwork();
  ReadSourceSystem(options);
  if (!options.batch) {
    ImportRun run(options);
    run.source = options.sources[0];
    run.output = options.output;
    run.form = options.form;
    ImportSource(run, false);
    return kExitOk;
  }
  for (const BatchItem& item : PlanBatch(options.sources, options.output, options.form)) {
    ImportRun run(options);
    run.source = item.source;
    run.output = item.output;
    run.form = options.form;
    ImportSource(run, true);
  }
  return kExitOk;
}
