// zmtool import: the lines and polygons of any vector data source GDAL/OGR
// opens, as the raw map text the converter reads.

#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/OptionNumbers.h"
#include "common/OutputFile.h"
#include "geometry/Box.h"
#include "zmtool/DoubleText.h"
#include "zmtool/GdalSupport.h"
#include "zmtool/Subcommands.h"
#include "zmtool/Tool.h"

namespace {

constexpr const char* kImportHelp =
    "Usage: zmtool import [OPTION]... SOURCE -o OUT.ZM1\n"
    "Writes the lines and polygons of a vector data source as raw map text\n"
    "for the converter. SOURCE is anything GDAL/OGR opens: a shapefile,\n"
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
    "Coordinates are transformed to longitude/latitude on WGS 84; a layer\n"
    "without a reference system is taken as longitude/latitude already (and\n"
    "said so). Every line string and every polygon ring (closed: its first\n"
    "point repeated at the end) becomes one polyline, each part of a\n"
    "multi-part geometry one polyline; curves are made lines by OGR. Empty\n"
    "geometries are skipped and counted, and so are points (without\n"
    "--points) where the source holds lines or polygons as well.\n"
    "The output holds one \"latitude longitude\" line per point, CR LF line\n"
    "ends and an empty line between polylines; each number is the shortest\n"
    "text that gives back the source's double, so nothing is lost before the\n"
    "converter. It is written under a temporary name and renamed when\n"
    "complete (- writes to standard output).\n"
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
    "  -o OUT            the raw map file to write\n"
    "A summary goes to standard error: features, polylines, points, skipped.\n"
    "Exit code 0, 1 for a source that cannot be read or holds nothing to\n"
    "write, 2 for the command line, 3 when the output cannot be written.\n";

struct ImportRun {
  std::string source;
  std::string output;
  std::vector<std::string> layer_names;
  CPLStringList open_options;
  bool has_where = false;
  std::string where;
  bool has_bbox = false;
  geometry::GeoBox bbox;
  bool points = false;
  std::uint64_t max_points = 0;  // 0: no limit

  OutputFile out;
  std::uint64_t features = 0, polylines = 0, points_written = 0, skipped = 0;
  std::uint64_t points_skipped = 0;  // point geometries left out without --points
  std::string line;                  // reused for every point line
  std::vector<double> xs, ys;
  std::vector<int> transformed;
};

void ParseImportArguments(ImportRun& run, int argc, char** argv) {
  OptionWalk walk = MakeArgWalk(argc, argv);
  std::vector<std::string> sources;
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
    if (name == "--points" && !arg.has_value) {
      run.points = true;
      continue;
    }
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
    } else if (name == "--max-points") {
      if (!ParseOptionCount(value, run.max_points) || run.max_points < 2) {
        FailUsage("import", "--max-points wants a whole number of at least 2, not '" + value + "'");
      }
    } else {
      FailUsage("import", "unknown option " + name);
    }
  }
  if (sources.size() != 1)
    FailUsage("import", sources.empty() ? "no source named" : "import reads one source");
  run.source = sources[0];
  if (run.output.empty()) FailUsage("import", "no output named (-o OUT.ZM1)");
}

// Fails with the message, after the temporary output is gone.
[[noreturn]] void FailImport(ImportRun& run, int code, const std::string& message) {
  AbandonOutput(run.out);
  Fail(code, message);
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
      run.open_options.FetchNameValue("X_POSSIBLE_NAMES") != nullptr ||
      run.open_options.FetchNameValue("Y_POSSIBLE_NAMES") != nullptr || HasGeometryField(*dataset))
    return dataset;
  CPLStringList options(run.open_options);
  options.SetNameValue("X_POSSIBLE_NAMES", kLongitudeNames);
  options.SetNameValue("Y_POSSIBLE_NAMES", kLatitudeNames);
  dataset.reset();
  return OpenWithOptions(run, options, errors);
}

// GMT multisegment text, as GMT writes it without the header GDAL's GMT
// driver wants ("# @VGMT"): "#" comments, ">" segment headers, and lines
// whose first two columns (blanks or tabs between) are longitude and
// latitude; further columns (a z value, say) are ignored. It is taken as such
// when GDAL opens the file as nothing and its first line that is no comment
// or blank begins with ">": raw map text and other number columns never do.
bool IsGmtText(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::size_t first = text.find_first_not_of(" \t\r", at);
    if (first < end && text[first] != '#') return text[first] == '>';
    at = end + 1;
  }
  return false;
}

// The file's text, or its first `limit` bytes at most.
bool ReadFileText(const std::string& path, std::string& text, std::size_t limit) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  text.clear();
  char buffer[1 << 16];
  for (std::size_t got;
       text.size() < limit && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    text.append(buffer, got);
  const bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

bool ReadGmtNumber(std::string_view field, double& value) {
  const char* end = field.data() + field.size();
  const std::from_chars_result read = std::from_chars(field.data(), end, value);
  return read.ec == std::errc() && read.ptr == end;
}

// The segments of GMT text as a layer in memory: one line string feature
// per ">" segment, its header text in the field "header". Longitude and
// latitude on WGS 84, as GMT's geographic data are.
GdalDataset ReadGmtText(const ImportRun& run, const std::string& text) {
  GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("Memory");
  GdalDataset dataset(memory == nullptr ? nullptr
                                        : memory->Create("", 0, 0, 0, GDT_Unknown, nullptr));
  if (!dataset) Fail(kExitUnsound, run.source + ": cannot be read: " + LastGdalError());
  OGRSpatialReference reference = LonLatWgs84();
  OGRLayer* layer = dataset->CreateLayer("segments", &reference, wkbLineString, nullptr);
  OGRFieldDefn header("header", OFTString);
  if (layer == nullptr || layer->CreateField(&header) != OGRERR_NONE)
    Fail(kExitUnsound, run.source + ": cannot be read: " + LastGdalError());
  OGRFeatureUniquePtr feature;
  OGRLineString line;
  const auto store = [&]() {
    if (!feature) return;
    feature->SetGeometry(&line);
    if (layer->CreateFeature(feature.get()) != OGRERR_NONE)
      Fail(kExitUnsound, run.source + ": cannot be read: " + LastGdalError());
    line.empty();
  };
  std::size_t at = 0;
  for (std::uint64_t number = 1; at < text.size(); ++number) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view content(text.data() + at, end - at);
    at = end + 1;
    while (!content.empty() &&
           (content.back() == '\r' || content.back() == ' ' || content.back() == '\t'))
      content.remove_suffix(1);
    const std::size_t first = content.find_first_not_of(" \t");
    if (first == std::string_view::npos || content[first] == '#') continue;
    content.remove_prefix(first);
    if (content[0] == '>') {
      store();
      feature.reset(OGRFeature::CreateFeature(layer->GetLayerDefn()));
      std::string_view label = content.substr(1);
      label.remove_prefix(std::min(label.size(), label.find_first_not_of(" \t")));
      feature->SetField(0, std::string(label).c_str());
      continue;
    }
    const std::size_t gap = content.find_first_of(" \t");
    const std::size_t second = gap == std::string_view::npos
                                   ? std::string_view::npos
                                   : content.find_first_not_of(" \t", gap);
    double longitude = 0, latitude = 0;
    if (second == std::string_view::npos || !ReadGmtNumber(content.substr(0, gap), longitude) ||
        !ReadGmtNumber(content.substr(second, content.find_first_of(" \t", second) - second),
                       latitude)) {
      Fail(kExitUnsound, run.source + ": line " + std::to_string(number) + ": '" +
                             std::string(content) +
                             "' is no longitude and latitude (GMT multisegment text)");
    }
    line.addPoint(longitude, latitude);
  }
  store();
  return dataset;
}

GdalDataset OpenSource(const ImportRun& run) {
  // GeoJSON objects are read whole, and GDAL refuses those above a size
  // limit (200 MB of its memory); one long coastline line exceeds it, and
  // the memory follows the file's size anyway.
  CPLSetThreadLocalConfigOption("OGR_GEOJSON_MAX_OBJ_SIZE", "0");
  std::string errors;
  GdalDataset dataset =
      OpenCsvCoordinates(run, OpenWithOptions(run, run.open_options, errors), errors);
  if (dataset) return dataset;
  // The start decides, so a large file of something else is not read whole.
  std::string text;
  if (ReadFileText(run.source, text, 1 << 16) && IsGmtText(text) &&
      ReadFileText(run.source, text, std::string::npos))
    return ReadGmtText(run, text);
  const std::string why = errors.empty() ? LastGdalError() : errors;
  // A raster opens as one; say so rather than pass on a driver's puzzle.
  GDALDriverH raster = GDALIdentifyDriverEx(run.source.c_str(), GDAL_OF_RASTER, nullptr, nullptr);
  if (raster != nullptr && GDALGetMetadataItem(raster, GDAL_DCAP_VECTOR, nullptr) == nullptr) {
    Fail(kExitUnsound, run.source + ": is raster data (" + GDALGetDriverShortName(raster) +
                           "); import reads vector layers");
  }
  Fail(kExitUnsound, run.source + ": cannot be opened as vector data" +
                         (why.empty() ? std::string() : ": " + why));
}

// A GPX file's layers by default: its tracks and routes, and its waypoints
// with --points. Its route_points and track_points layers repeat the routes'
// and tracks' points one by one.
std::vector<OGRLayer*> GpxLayers(const ImportRun& run, GDALDataset& dataset) {
  std::vector<OGRLayer*> layers;
  for (const char* name : {"waypoints", "routes", "tracks"}) {
    if (std::strcmp(name, "waypoints") == 0 && !run.points) continue;
    if (OGRLayer* layer = dataset.GetLayerByName(name)) layers.push_back(layer);
  }
  return layers;
}

std::vector<OGRLayer*> ChooseLayers(const ImportRun& run, GDALDataset& dataset) {
  std::vector<OGRLayer*> layers;
  if (run.layer_names.empty()) {
    const GDALDriver* driver = dataset.GetDriver();
    if (driver != nullptr && std::string(driver->GetDescription()) == "GPX") {
      layers = GpxLayers(run, dataset);
    } else {
      for (OGRLayer* layer : dataset.GetLayers()) layers.push_back(layer);
    }
    if (layers.empty()) Fail(kExitUnsound, run.source + ": holds no vector layers");
    return layers;
  }
  for (const std::string& name : run.layer_names) {
    OGRLayer* layer = dataset.GetLayerByName(name.c_str());
    if (layer == nullptr) {
      std::string known;
      for (OGRLayer* other : dataset.GetLayers()) {
        known += known.empty() ? "" : ", ";
        known += other->GetName();
      }
      Fail(kExitUnsound, run.source + ": has no layer '" + name +
                             "' (layers: " + (known.empty() ? "none" : known) + ")");
    }
    layers.push_back(layer);
  }
  return layers;
}

// The transformation from the layer's reference system to longitude and
// latitude on WGS 84; none where the layer is in them already (the values
// then pass untouched) or has no reference system.
std::unique_ptr<OGRCoordinateTransformation> LayerTransformation(const ImportRun& run,
                                                                 OGRLayer& layer) {
  const OGRSpatialReference* source = layer.GetSpatialRef();
  const std::string label = run.source + ": layer '" + layer.GetName() + "'";
  if (source == nullptr) {
    Complain(label + " has no reference system; its coordinates are taken as longitude/latitude");
    return nullptr;
  }
  const OGRSpatialReference target = LonLatWgs84();
  if (source->IsSame(&target)) return nullptr;
  std::unique_ptr<OGRCoordinateTransformation> transformation(
      OGRCreateCoordinateTransformation(source, &target));
  if (!transformation) {
    Fail(kExitUnsound, label +
                           ": its reference system cannot be transformed to longitude/latitude" +
                           (LastGdalError().empty() ? std::string() : ": " + LastGdalError()));
  }
  return transformation;
}

// The box is given in degrees; the layer filters in its own coordinates.
// A box across the 180th meridian is two rectangles of GIS longitudes
// (-180..180), one on each side, and the filter takes both.
void SetBoxFilter(const ImportRun& run, OGRLayer& layer,
                  const OGRCoordinateTransformation* transformation) {
  const geometry::LongitudeRuns runs = geometry::FoldedLongitudeRuns(run.bbox);
  std::unique_ptr<OGRCoordinateTransformation> inverse(
      transformation != nullptr ? transformation->GetInverse() : nullptr);
  OGRMultiPolygon halves;
  double box[4] = {};
  for (int k = 0; k < runs.count; ++k) {
    const double degrees[4] = {runs.west[k], run.bbox.south, runs.east[k], run.bbox.north};
    std::copy(degrees, degrees + 4, box);
    if (transformation != nullptr &&
        (!inverse || !inverse->TransformBounds(degrees[0], degrees[1], degrees[2], degrees[3],
                                               &box[0], &box[1], &box[2], &box[3], 21))) {
      Fail(kExitUnsound, run.source + ": layer '" + layer.GetName() +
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

void WritePointLine(ImportRun& run, double latitude, double longitude) {
  run.line = DoubleText(latitude);
  run.line += ' ';
  run.line += DoubleText(longitude);
  run.line += "\r\n";
  WriteOutput(run.out, run.line);
}

// One polyline, or several of at most max_points points where it is
// longer; each piece starts at the last point of the one before.
void WritePolyline(ImportRun& run, const std::vector<double>& lon, const std::vector<double>& lat) {
  const std::size_t count = lon.size();
  const std::size_t limit = run.max_points == 0 ? count : static_cast<std::size_t>(run.max_points);
  std::size_t start = 0;
  do {
    const std::size_t end = std::min(count, start + limit);
    // The first line is a polyline start by itself; later starts follow an
    // empty line. Never two: the converter reads the line after an empty
    // one as a point, whatever it holds.
    if (run.polylines > 0) WriteOutput(run.out, "\r\n");
    for (std::size_t i = start; i < end; ++i) WritePointLine(run, lat[i], lon[i]);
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
  return run.source + ": layer '" + layer.GetName() + "', feature " +
         std::to_string(feature.GetFID());
}

void ImportFeature(ImportRun& run, OGRLayer& layer, const OGRFeature& feature,
                   OGRCoordinateTransformation* transformation) {
  ++run.features;
  const OGRGeometry* geometry = feature.GetGeometryRef();
  if (geometry == nullptr || geometry->IsEmpty()) {
    ++run.skipped;
    return;
  }
  std::unique_ptr<OGRGeometry> linear;
  if (geometry->hasCurveGeometry(TRUE)) {
    linear.reset(geometry->getLinearGeometry());
    if (!linear)
      FailImport(run, kExitUnsound,
                 FeatureLabel(run, layer, feature) + ": curves cannot be made lines");
    geometry = linear.get();
  }
  PartCollector collector;
  geometry->accept(&collector);
  run.skipped += collector.empty;
  // Points among lines (a KML file's placemarks, say) are left out and
  // counted; only a source of nothing else is refused, at the end.
  if (!run.points) run.points_skipped += collector.point_parts;
  for (PartCollector::Part& part : collector.parts) {
    if (part.point && !run.points) continue;
    if (transformation != nullptr) {
      run.transformed.assign(part.x.size(), 0);
      transformation->Transform(static_cast<int>(part.x.size()), part.x.data(), part.y.data(),
                                nullptr, run.transformed.data());
      for (int ok : run.transformed) {
        if (!ok) {
          FailImport(run, kExitUnsound,
                     FeatureLabel(run, layer, feature) +
                         ": a point cannot be transformed to longitude/latitude");
        }
      }
    }
    for (std::size_t i = 0; i < part.x.size(); ++i) {
      if (!std::isfinite(part.x[i]) || !std::isfinite(part.y[i])) {
        FailImport(run, kExitUnsound,
                   FeatureLabel(run, layer, feature) + ": a coordinate is not a finite number");
      }
    }
    WritePolyline(run, part.x, part.y);
  }
}

void ImportLayer(ImportRun& run, OGRLayer& layer) {
  std::unique_ptr<OGRCoordinateTransformation> transformation = LayerTransformation(run, layer);
  if (run.has_where && layer.SetAttributeFilter(run.where.c_str()) != OGRERR_NONE) {
    FailImport(run, kExitUnsound,
               run.source + ": layer '" + layer.GetName() + "': bad --where '" + run.where +
                   "': " + LastGdalError());
  }
  if (run.has_bbox) SetBoxFilter(run, layer, transformation.get());
  layer.ResetReading();
  CPLErrorReset();
  for (;;) {
    OGRFeatureUniquePtr feature(layer.GetNextFeature());
    if (!feature) break;
    ImportFeature(run, layer, *feature, transformation.get());
  }
  // A driver ends the reading early on a fault it cannot get past; some
  // try the attribute filter only now.
  if (CPLGetLastErrorType() == CE_Failure || CPLGetLastErrorType() == CE_Fatal) {
    FailImport(run, kExitUnsound,
               run.source + ": layer '" + layer.GetName() + "': cannot be read" +
                   (run.has_where ? " with --where '" + run.where + "'" : "") + ": " +
                   LastGdalError());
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

void OpenImportOutput(ImportRun& run) {
  OpenToolOutput(run.out, run.output);
}

void CloseImportOutput(ImportRun& run) {
  CommitToolOutput(run.out, run.output);
}

std::string Plural(std::uint64_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string PointsSkipped(const ImportRun& run) {
  if (run.points_skipped == 0) return "";
  return ", " + std::to_string(run.points_skipped) + " point geometr" +
         (run.points_skipped == 1 ? "y" : "ies") + " skipped";
}

}  // namespace

int RunImport(int argc, char** argv) {
  ImportRun run;
  ParseImportArguments(run, argc, argv);
  StartGdal();
  GdalDataset dataset = OpenSource(run);
  RefuseSourceFiles(run, *dataset);
  const std::vector<OGRLayer*> layers = ChooseLayers(run, *dataset);
  OpenImportOutput(run);
  for (OGRLayer* layer : layers) ImportLayer(run, *layer);
  // An empty raw file is no empty map: the converter reads it as one point
  // at 0,0.
  if (run.polylines == 0) {
    FailImport(
        run, kExitUnsound,
        run.source + ": no lines or polygons to write (" + Plural(run.features, "feature") + ", " +
            std::to_string(run.skipped) + " skipped as empty" + PointsSkipped(run) + ")" +
            (run.points_skipped > 0 ? "; --points makes each point a one-point polyline" : ""));
  }
  CloseImportOutput(run);
  Complain("import: " + Plural(run.features, "feature") + ", " + Plural(run.polylines, "polyline") +
           ", " + Plural(run.points_written, "point") + ", " + std::to_string(run.skipped) +
           " skipped (empty)" + PointsSkipped(run));
  return kExitOk;
}
