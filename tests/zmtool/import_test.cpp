// zmtool import as GIS users meet it: map files in one step, batches, no
// network unless asked, longitudes as the converter wants them, and the
// feature GDAL cannot read. Fixtures are made here, by ogr2ogr or by hand,
// and checked against ogrinfo where the count matters.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ZmtoolRun.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string GdalProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path == nullptr ? "/usr/bin" : path);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path candidate = fs::path(dir) / name;
    if (fs::exists(candidate)) return candidate.string();
  }
  return "/usr/bin/" + name;
}

RunResult Ogr2ogr(const TempDir& dir, const std::vector<std::string>& args) {
  return RunProgram(GdalProgram("ogr2ogr"), dir.path(), args);
}

RunResult Ogrinfo(const TempDir& dir, const std::vector<std::string>& args) {
  return RunProgram(GdalProgram("ogrinfo"), dir.path(), args);
}

std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// GMT text: two segments, the second across the 180th meridian as GMT
// writes 0..360 longitudes.
constexpr const char* kGmtText =
    "# coast\n> one\n10.5 20.25\n11 21\n12.125 -3\n> two\n178 -17\n179.5 -17.5\n"
    "180.5 -18\n182 -18.5\n";

// The bundled coastlines as a GeoPackage, and the GMT text beside them.
class ImportMaps : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    fs::copy_file(fs::path(EXAMPLES_DIR) / "WORLD-c.ZM1", *dir_ / "WORLD.ZM1");
    ASSERT_EQ(Zmtool(dir_->path(), {"export", "WORLD.ZM1", "-o", "world.gpkg"}).exit_code, 0);
    WriteFile(*dir_ / "coast.txt", kGmtText);
  }
  static void TearDownTestSuite() { delete dir_; }
  static TempDir* dir_;
};

TempDir* ImportMaps::dir_ = nullptr;

// `import SRC -o X.ZM3` is `import SRC -o X.ZM1; gridprep /3 X.ZM1`, byte
// for byte, in each form; the map file used to hold raw text under its
// name.
TEST_F(ImportMaps, MapFileIsTheConvertersFile) {
  for (const char* source : {"world.gpkg", "coast.txt"}) {
    SCOPED_TRACE(source);
    const RunResult raw = Zmtool(dir_->path(), {"import", source, "-o", "RAW.ZM1"});
    ASSERT_EQ(raw.exit_code, 0) << raw.error;
    const RunResult dash = Zmtool(dir_->path(), {"import", source, "-o", "-"});
    EXPECT_EQ(dash.output, ReadFile(*dir_ / "RAW.ZM1")) << "- is raw text";
    for (int form : {3, 2, 0}) {
      SCOPED_TRACE(form);
      const std::string extension = ".ZM" + std::to_string(form);
      ASSERT_EQ(Gridprep(dir_->path(), form, "RAW.ZM1").exit_code, 0);
      const RunResult run = Zmtool(dir_->path(), {"import", source, "-o", "MAP" + extension});
      ASSERT_EQ(run.exit_code, 0) << run.error;
      const std::string converted = ReadFile(*dir_ / ("RAW" + extension));
      ASSERT_FALSE(converted.empty());
      EXPECT_TRUE(ReadFile(*dir_ / ("MAP" + extension)) == converted);
    }
  }
}

// The converter's range refusals are import's: a point at the pole has no
// Mercator ordinate for ZM3, and the converter stops on it too. Nothing is
// written.
TEST_F(ImportMaps, PointTheConverterRefusesFailsTheImport) {
  TempDir dir;
  WriteFile(dir / "pole.txt", "> pole\n10 80\n10 90\n");
  ASSERT_EQ(Zmtool(dir.path(), {"import", "pole.txt", "-o", "POLE.ZM1"}).exit_code, 0);
  EXPECT_EQ(Gridprep(dir.path(), 3, "POLE.ZM1").exit_code, 5);
  fs::remove(dir / "POLE.ZM3");
  const std::vector<std::string> before = Listing(dir.path());
  const RunResult run = Zmtool(dir.path(), {"import", "pole.txt", "-o", "POLE.ZM3"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(Contains(run.error, "point 2 (\"90 10\") cannot be stored in a ZM3 file"))
      << run.error;
  EXPECT_EQ(Listing(dir.path()), before);
}

// A name of no form import writes is refused before the source is opened
// (the source here does not exist, and is not what the message is about).
TEST_F(ImportMaps, OtherNamesAreRefusedBeforeReading) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"missing.gpkg", "-o", "out.geojson"}, "out.geojson: import writes raw map text (*.ZM1"},
      {{"missing.gpkg", "-o", "OUT"}, "zmtool export writes GIS formats"},
      {{"missing.gpkg", "coast.txt", "-o", "X.ZM1"}, "several sources want -o DIR/"},
      {{"missing.gpkg", "-o", "X.ZM1", "--form", "ZM3"}, "--form is for -o DIR/"},
      {{"missing.gpkg", "-o", "out/", "--form", "ZM4"}, "--form wants ZM1, ZM3, ZM2 or ZM0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = {"import"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = Zmtool(dir_->path(), args);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_TRUE(Contains(run.error, c.message)) << run.error;
  }
}

// A folder, or several sources, with -o DIR/: one file per source, each the
// file its own import writes. A shapefile's set is one source; a file of
// no vector data is named as skipped.
TEST(ImportBatch, OneFilePerSource) {
  TempDir dir;
  fs::create_directories(dir / "in");
  fs::create_directories(dir / "out");
  fs::create_directories(dir / "one");
  WriteFile(dir / "in" / "coast.txt", kGmtText);
  WriteFile(dir / "in" / "notes.md", "not map data\n");
  WriteFile(dir / "lines.csv", "id,WKT\n1,\"LINESTRING (1 2,3 4)\"\n2,\"LINESTRING (5 6,7 8)\"\n");
  ASSERT_EQ(Ogr2ogr(dir, {"-f", "ESRI Shapefile", "in/lines.shp", "lines.csv", "-a_srs",
                          "EPSG:4326", "-oo", "GEOM_POSSIBLE_NAMES=WKT"})
                .exit_code,
            0);
  ASSERT_EQ(Ogr2ogr(dir, {"-f", "GeoJSON", "in/more.geojson", "lines.csv", "-oo",
                          "GEOM_POSSIBLE_NAMES=WKT", "-oo", "KEEP_GEOM_COLUMNS=NO"})
                .exit_code,
            0);

  const RunResult run = Zmtool(dir.path(), {"import", "in", "-o", "out/", "--form", "ZM3"});
  ASSERT_EQ(run.exit_code, 0) << run.error;
  EXPECT_EQ(Listing(dir / "out"), (std::vector<std::string>{"coast.ZM3", "lines.ZM3", "more.ZM3"}));
  EXPECT_TRUE(Contains(run.error, "in/notes.md: skipped")) << run.error;
  EXPECT_TRUE(Contains(run.error, "import: in/lines.shp -> out/lines.ZM3: 2 features"))
      << run.error;
  for (const char* name : {"coast.txt", "lines.shp", "more.geojson"}) {
    SCOPED_TRACE(name);
    const std::string stem = fs::path(name).stem();
    const RunResult alone =
        Zmtool(dir.path(), {"import", "in/" + std::string(name), "-o", "one/" + stem + ".ZM3"});
    ASSERT_EQ(alone.exit_code, 0) << alone.error;
    EXPECT_TRUE(ReadFile(dir / "out" / (stem + ".ZM3")) == ReadFile(dir / "one" / (stem + ".ZM3")));
  }

  // Several sources; the converter's default form.
  const RunResult two =
      Zmtool(dir.path(), {"import", "in/coast.txt", "in/more.geojson", "-o", "out"});
  ASSERT_EQ(two.exit_code, 0) << two.error;
  EXPECT_TRUE(fs::exists(dir / "out" / "coast.ZM2"));
  EXPECT_TRUE(fs::exists(dir / "out" / "more.ZM2"));

  // Two sources of one name would write one file: refused before reading.
  const std::vector<std::string> before = Listing(dir / "out");
  const RunResult same = Zmtool(dir.path(), {"import", "in/lines.shp", "lines.csv", "-o", "out/"});
  EXPECT_EQ(same.exit_code, 2);
  EXPECT_TRUE(Contains(same.error, "would both be written to out/lines.ZM2")) << same.error;
  const RunResult nowhere = Zmtool(dir.path(), {"import", "in", "-o", "absent/"});
  EXPECT_EQ(nowhere.exit_code, 3);
  EXPECT_EQ(Listing(dir / "out"), before);
}

// A socket on the loopback address that counts the connections it gets,
// closing each at once (so a client that does connect fails fast).
class LoopbackListener {
 public:
  LoopbackListener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(fd_, 16) != 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      throw std::runtime_error("no loopback socket");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~LoopbackListener() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
  }
  int connections() const { return connections_; }

 private:
  void Serve() {
    while (!stop_) {
      pollfd wait = {fd_, POLLIN, 0};
      if (poll(&wait, 1, 50) <= 0) continue;
      const int client = accept(fd_, nullptr, nullptr);
      if (client >= 0) {
        ++connections_;
        close(client);
      }
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// The test's environment without proxies, so a connection that is made
// goes straight to the listener.
std::vector<std::string> EnvironmentWithoutProxies() {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string name(*entry);
    name.erase(std::min(name.size(), name.find('=')));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!Contains(name, "proxy")) environment.emplace_back(*entry);
  }
  return environment;
}

RunResult ImportWithoutProxies(const TempDir& dir, const std::vector<std::string>& args) {
  std::vector<std::string> all = {"import"};
  all.insert(all.end(), args.begin(), args.end());
  return test_support::Run({.program = ZMTOOL_BIN,
                            .args = all,
                            .directory = dir.path(),
                            .environment = EnvironmentWithoutProxies(),
                            .time_limit = 30});
}

std::string VrtNaming(const std::string& source) {
  return "<OGRVRTDataSource><OGRVRTLayer name=\"remote\"><SrcDataSource>" + source +
         "</SrcDataSource></OGRVRTLayer></OGRVRTDataSource>\n";
}

// A local file that names a remote source makes no connection without
// --allow-network, whichever way GDAL would fetch it; a URL as the source
// is refused from its name. With --allow-network the same files do
// connect: the listener would have seen it.
TEST(ImportNetwork, LocalFilesReachNoServer) {
  TempDir dir;
  LoopbackListener listener;
  WriteFile(dir / "curl.vrt", VrtNaming("/vsicurl/" + listener.Url("lines.geojson")));
  WriteFile(dir / "http.vrt", VrtNaming(listener.Url("lines.geojson")));
  WriteFile(dir / "zip.vrt", VrtNaming("/vsizip//vsicurl/" + listener.Url("a.zip")));
  for (const char* source : {"curl.vrt", "http.vrt", "zip.vrt"}) {
    SCOPED_TRACE(source);
    const RunResult run = ImportWithoutProxies(dir, {source, "-o", "NET.ZM1"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(Contains(run.error,
                         "over the network; zmtool connects nowhere without "
                         "--allow-network"))
        << run.error;
    EXPECT_TRUE(Contains(run.error, listener.Url(""))) << run.error;
    EXPECT_EQ(listener.connections(), 0);
    EXPECT_FALSE(fs::exists(dir / "NET.ZM1"));
  }
  for (const std::string& source :
       {listener.Url("lines.geojson"), "/vsicurl/" + listener.Url("x.gpkg"),
        std::string("/vsizip//vsis3/bucket/a.zip")}) {
    SCOPED_TRACE(source);
    const RunResult run = ImportWithoutProxies(dir, {source, "-o", "NET.ZM1"});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_TRUE(Contains(run.error, "is read over the network; --allow-network")) << run.error;
    EXPECT_EQ(listener.connections(), 0);
  }
  const RunResult allowed =
      ImportWithoutProxies(dir, {"http.vrt", "--allow-network", "-o", "NET.ZM1"});
  EXPECT_NE(allowed.exit_code, 0);
  EXPECT_GT(listener.connections(), 0) << allowed.error;
}

// GMT text with 0..360 longitudes: written in -180..180 (and counted), or
// as they stand with --keep-longitudes; ogrinfo sees the source's values.
TEST(ImportLongitudes, WrappedIntoTheConvertersRange) {
  TempDir dir;
  WriteFile(dir / "east.txt", "> across\n179.5 -17\n180 -17.25\n190.25 -17.5\n360 -18\n540.5 1\n");
  const RunResult run = Zmtool(dir.path(), {"import", "east.txt", "-o", "E.ZM1"});
  ASSERT_EQ(run.exit_code, 0) << run.error;
  EXPECT_EQ(ReadFile(dir / "E.ZM1"),
            "-17 179.5\r\n-17.25 180\r\n-17.5 -169.75\r\n-18 0\r\n1 -179.5\r\n");
  EXPECT_TRUE(Contains(run.error, "3 longitudes wrapped into -180..180")) << run.error;
  const RunResult kept =
      Zmtool(dir.path(), {"import", "east.txt", "--keep-longitudes", "-o", "K.ZM1"});
  ASSERT_EQ(kept.exit_code, 0) << kept.error;
  EXPECT_EQ(ReadFile(dir / "K.ZM1"),
            "-17 179.5\r\n-17.25 180\r\n-17.5 190.25\r\n-18 360\r\n1 540.5\r\n");
  // A GeoJSON source says the same through ogrinfo.
  WriteFile(dir / "east.geojson",
            "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":{},"
            "\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[179.5,-17],[190.25,-17.5]]}}"
            "]}");
  const RunResult info = Ogrinfo(dir, {"-al", "-q", "east.geojson"});
  ASSERT_EQ(info.exit_code, 0) << info.error;
  EXPECT_TRUE(Contains(info.output, "LINESTRING (179.5 -17,190.25 -17.5)")) << info.output;
  ASSERT_EQ(Zmtool(dir.path(), {"import", "east.geojson", "-o", "J.ZM1"}).exit_code, 0);
  EXPECT_EQ(ReadFile(dir / "J.ZM1"), "-17 179.5\r\n-17.5 -169.75\r\n");
}

// One bad geometry failed its whole layer, unnamed; it now fails the import
// by name, or --skip-failures skips and counts it (and a layer that cannot
// be transformed). ogrinfo reads the same features.
TEST(ImportFailures, BadFeaturesAreNamedOrSkipped) {
  TempDir dir;
  WriteFile(dir / "bad.geojson",
            "{\"type\":\"FeatureCollection\",\"features\":[\n"
            "{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":\"LineString\","
            "\"coordinates\":[[1,2],[3,4]]}},\n"
            "{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":\"GeometryCollection\","
            "\"geometries\":[{\"type\":\"Point\"}]}},\n"
            "{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":\"LineString\","
            "\"coordinates\":[[5,6],[7,8]]}}]}\n");
  // A GeoPackage whose second feature's geometry blob is cut short, and a
  // layer in a local engineering system that has no way to degrees.
  WriteFile(dir / "l.csv",
            "id,WKT\n1,\"LINESTRING (1 2,3 4)\"\n2,\"LINESTRING (9 9,8 8)\"\n"
            "3,\"LINESTRING (5 6,7 8)\"\n");
  const std::vector<std::string> wkt = {"-oo", "GEOM_POSSIBLE_NAMES=WKT", "-oo",
                                        "KEEP_GEOM_COLUMNS=NO"};
  std::vector<std::string> make = {"-f",   "GPKG",  "bad.gpkg", "l.csv",
                                   "-nln", "lines", "-a_srs",   "EPSG:4326"};
  make.insert(make.end(), wkt.begin(), wkt.end());
  ASSERT_EQ(Ogr2ogr(dir, make).exit_code, 0);
  ASSERT_EQ(Ogrinfo(dir, {"bad.gpkg", "-sql", "UPDATE lines SET geom = x'47500001' WHERE fid = 2"})
                .exit_code,
            0);
  std::vector<std::string> local = {"-update",
                                    "bad.gpkg",
                                    "l.csv",
                                    "-nln",
                                    "site",
                                    "-a_srs",
                                    "LOCAL_CS[\"site\",UNIT[\"metre\",1]]"};
  local.insert(local.end(), wkt.begin(), wkt.end());
  ASSERT_EQ(Ogr2ogr(dir, local).exit_code, 0);
  for (const char* source : {"bad.geojson", "bad.gpkg"}) {
    const RunResult info = Ogrinfo(dir, {"-so", "-al", source});
    EXPECT_TRUE(Contains(info.output, "Feature Count: 3")) << info.output;
  }

  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case failing[] = {
      {{"bad.geojson"},
       "bad.geojson: layer 'bad', feature 1: cannot be read: Invalid Point object"},
      {{"bad.gpkg", "--layer", "lines"},
       "bad.gpkg: layer 'lines', feature 2: cannot be read: Unable to read geometry; "
       "--skip-failures skips such features"},
      {{"bad.gpkg", "--layer", "site"},
       "bad.gpkg: layer 'site': its reference system cannot be transformed"},
  };
  for (const Case& c : failing) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = {"import"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"-o", "B.ZM1"});
    const RunResult run = Zmtool(dir.path(), args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(Contains(run.error, c.message)) << run.error;
    EXPECT_FALSE(fs::exists(dir / "B.ZM1"));
  }

  const RunResult json =
      Zmtool(dir.path(), {"import", "bad.geojson", "--skip-failures", "-o", "J.ZM1"});
  ASSERT_EQ(json.exit_code, 0) << json.error;
  EXPECT_EQ(ReadFile(dir / "J.ZM1"), "2 1\r\n4 3\r\n\r\n6 5\r\n8 7\r\n");
  EXPECT_TRUE(Contains(json.error,
                       "3 features, 2 polylines, 4 points, 0 skipped (empty), "
                       "1 feature failed and skipped"))
      << json.error;
  const RunResult gpkg =
      Zmtool(dir.path(), {"import", "bad.gpkg", "--skip-failures", "-o", "G.ZM1"});
  ASSERT_EQ(gpkg.exit_code, 0) << gpkg.error;
  EXPECT_EQ(ReadFile(dir / "G.ZM1"), "2 1\r\n4 3\r\n\r\n6 5\r\n8 7\r\n");
  EXPECT_TRUE(Contains(gpkg.error, "bad.gpkg: layer 'lines', feature 2: skipped")) << gpkg.error;
  EXPECT_TRUE(Contains(gpkg.error, "1 feature failed and skipped, 1 layer failed and skipped"))
      << gpkg.error;
}

// Every geometry field of a layer is read (only the first was); ogrinfo
// sees the same two.
TEST(ImportGeometryFields, EveryFieldIsRead) {
  TempDir dir;
  WriteFile(dir / "two.csv",
            "id,_WKTa,_WKTb\n1,\"LINESTRING (1 2,3 4)\",\"LINESTRING (5 6,7 8)\"\n"
            "2,,\"LINESTRING (9 10,11 12)\"\n");
  const RunResult info = Ogrinfo(dir, {"-al", "-q", "two.csv"});
  ASSERT_TRUE(Contains(info.output, "geom__WKTb = LINESTRING (5 6,7 8)")) << info.output;
  const RunResult run = Zmtool(dir.path(), {"import", "two.csv", "-o", "T.ZM1"});
  ASSERT_EQ(run.exit_code, 0) << run.error;
  EXPECT_EQ(ReadFile(dir / "T.ZM1"), "2 1\r\n4 3\r\n\r\n6 5\r\n8 7\r\n\r\n10 9\r\n12 11\r\n");
  EXPECT_TRUE(Contains(run.error, "2 features, 3 polylines, 6 points, 0 skipped")) << run.error;
}

// Projected coordinates without a reference system were taken as degrees
// ("longitudes" of 500000); they are refused with the hint, and --s-srs
// names the system.
TEST(ImportSourceSystem, ProjectedDataNeedsItsSystem) {
  TempDir dir;
  // UTM zone 33 north: the central meridian 15 E at the equator.
  WriteFile(dir / "utm.csv", "id,WKT\n1,\"LINESTRING (500000 0,500000 1000)\"\n");
  ASSERT_EQ(Ogr2ogr(dir, {"-f", "ESRI Shapefile", "utm.shp", "utm.csv", "-oo",
                          "GEOM_POSSIBLE_NAMES=WKT", "-oo", "KEEP_GEOM_COLUMNS=NO"})
                .exit_code,
            0);
  ASSERT_FALSE(fs::exists(dir / "utm.prj"));
  const RunResult bare = Zmtool(dir.path(), {"import", "utm.shp", "-o", "U.ZM1"});
  EXPECT_EQ(bare.exit_code, 1);
  EXPECT_TRUE(Contains(bare.error,
                       "utm.shp: layer 'utm', feature 0: the point x 5e+05, y 0 lies "
                       "outside longitude -180..180 / latitude -90..90"))
      << bare.error;
  EXPECT_TRUE(Contains(bare.error, "--s-srs EPSG:N")) << bare.error;
  EXPECT_FALSE(fs::exists(dir / "U.ZM1"));

  const RunResult named =
      Zmtool(dir.path(), {"import", "utm.shp", "--s-srs", "EPSG:32633", "-o", "U.ZM1"});
  ASSERT_EQ(named.exit_code, 0) << named.error;
  const std::string text = ReadFile(dir / "U.ZM1");
  double lat = 1, lon = 0;
  ASSERT_EQ(std::sscanf(text.c_str(), "%lf %lf", &lat, &lon), 2) << text;
  EXPECT_NEAR(lat, 0, 1e-9);
  EXPECT_NEAR(lon, 15, 1e-9);

  const RunResult wrong =
      Zmtool(dir.path(), {"import", "utm.shp", "--s-srs", "EPSG:99999", "-o", "U.ZM1"});
  EXPECT_EQ(wrong.exit_code, 2);
  EXPECT_TRUE(Contains(wrong.error, "--s-srs wants a reference system GDAL knows")) << wrong.error;
}

}  // namespace
