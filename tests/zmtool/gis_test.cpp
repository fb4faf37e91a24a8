// import and export against real GDAL: data made by ogr2ogr, exported files
// read back by ogrinfo, whole round trips through the converter.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "WorldMaps.h"
#include "ZmtoolRun.h"
#include "common/NumberSyntax.h"
#include "common/Real6.h"
#include "zmtool/DoubleText.h"

using common::ParsedReal;
using common::ParseReal;
using common::Real6;
using common::Real6ToExtended;

namespace {

namespace fs = std::filesystem;

// Runs ogr2ogr with the temporary directory as its working directory, so every file name in args
// is relative to it. The exit code and captured output come back for the ASSERTs.
RunResult Ogr2ogr(const TempDir& dir, const std::vector<std::string>& args) {
  return RunProgram("ogr2ogr", dir.path(), args);
}

// Runs ogrinfo in the same way. The tests read its standard output either through ReadSummary or
// by plain substring searches.
RunResult Ogrinfo(const TempDir& dir, const std::vector<std::string>& args) {
  return RunProgram("ogrinfo", dir.path(), args);
}

// The points of raw map text: one (latitude, longitude) pair per point, a
// polyline per group.
using Polylines = std::vector<std::vector<std::pair<double, double>>>;

// Splits the text at each "\r\n", and a blank line ends the current polyline. A polyline is opened
// only when a non-empty line follows a blank one, so "1 2\r\n\r\n\r\n3 4\r\n" gives two one-point
// polylines and no empty one.
Polylines ReadRaw(const std::string& text) {
  Polylines lines;
  bool start = true;
  std::size_t at = 0;
  while (at < text.size()) {
    // A last line without "\r\n" is still read, taking the rest of the text.
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    // Skips the two-byte break. After the final line, at moves past text.size() and the loop
    // stops, so a trailing "\r\n" adds no empty line.
    at = end + 2;
    if (line.empty()) {
      start = true;
      continue;
    }
    // start is true on entry, so the first point of the text opens a polyline without a blank line
    // before it.
    if (start) lines.emplace_back();
    start = false;
    // The first blank separates latitude from longitude. from_chars stores nothing when its text
    // does not parse, so such a number stays 0.
    const std::size_t blank = line.find(' ');
    double lat = 0, lon = 0;
    std::from_chars(line.data(), line.data() + blank, lat);
    std::from_chars(line.data() + blank + 1, line.data() + line.size(), lon);
    lines.back().emplace_back(lat, lon);
  }
  return lines;
}

// From `ogrinfo -so -al`: "Feature Count: N" and the extent's four numbers.
struct Summary {
  // -1 remains when ogrinfo printed no "Feature Count: ". Any comparison with a real count then
  // fails instead of matching zero.
  long features = -1;
  // Holds min x, min y, max x, max y in the order ogrinfo prints them. The values stay zero when
  // no extent line is found.
  double extent[4] = {};
};

Summary ReadSummary(const std::string& text) {
  Summary summary;
  const std::size_t count = text.find("Feature Count: ");
  // 15 is the length of "Feature Count: ", so atol starts at the first digit of the count.
  if (count != std::string::npos) summary.features = std::atol(text.c_str() + count + 15);
  const std::size_t extent = text.find("Extent: (");
  if (extent != std::string::npos) {
    // sscanf fills only as many numbers as match the pattern; the rest keep their zeros.
    std::sscanf(text.c_str() + extent, "Extent: (%lf, %lf) - (%lf, %lf)", &summary.extent[0],
                &summary.extent[1], &summary.extent[2], &summary.extent[3]);
  }
  return summary;
}

using WorldRoundTrip = WorldMaps;

// The header box of a ZM2 file as doubles: min lon, min lat, max lon, max lat.
std::vector<double> Zm2Box(const std::string& bytes) {
  // Reads four six-byte reals starting at byte offset 1. k = 0..3 reads bytes 1-6, 7-12, 13-18 and
  // 19-24, each converted through Real6ToExtended and then narrowed to double.
  std::vector<double> box;
  for (int k = 0; k < 4; ++k) {
    const unsigned char* r = reinterpret_cast<const unsigned char*>(bytes.data()) + 1 + 6 * k;
    Real6 value;
    std::copy(r, r + 6, value.begin());
    box.push_back(static_cast<double>(Real6ToExtended(value)));
  }
  return box;
}

// Export, ogrinfo, import and conversion give back the converter's file
// byte for byte: the same points, polylines and pen flags, and the box.
TEST_F(WorldRoundTrip, EveryFormatGivesBackTheSameFile) {
  struct Case {
    const char* output;
    int form;
  };
  // The output extension picks the GDAL driver. form is the ZM digit of the exported input and of
  // the file the round trip ends in, so "w3.gpkg" exports WORLD.ZM3 and is finally compared with
  // WORLD.ZM3.
  const Case cases[] = {
      {"w.gpkg", 2},  {"w.geojson", 2}, {"w.shp", 2},      {"w.fgb", 2},
      {"w.csv", 2},   {"w.kml", 2},     {"w.gmt", 2},      {"w.gml", 2},
      {"w3.gpkg", 3}, {"w0.gpkg", 0},   {"w0.geojson", 0},
  };
  // The header box and the polyline count are both taken from WORLD.ZM2, whatever form a case
  // exports.
  const std::string zm2 = ReadFile(*dir_ / "WORLD.ZM2");
  const std::vector<double> box = Zm2Box(zm2);
  // Polyline starts: records whose pen flag is 1.
  long polylines = 0;
  // Steps through the file in 37-byte strides from byte 37 and counts the strides whose first byte
  // is 1; each bool adds 0 or 1. This treats the first 37 bytes as the header and each later
  // 37-byte record as starting with its pen flag.
  for (std::size_t at = 37; at < zm2.size(); at += 37) polylines += zm2[at] == 1;
  // Gives each case its own imported file (BACK1.ZM1, BACK2.ZM1, ...), so no case can read a file
  // left by an earlier one.
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    ++index;
    const std::string input = "WORLD.ZM" + std::to_string(c.form);
    const RunResult exported = Zmtool(dir_->path(), {"export", input, "-o", c.output});
    ASSERT_EQ(exported.exit_code, 0) << exported.error;
    // export prints its counts on standard error. The polyline count there must match the pen
    // flags counted above.
    EXPECT_NE(exported.error.find(std::to_string(polylines) + " polylines"), std::string::npos);

    const RunResult info = Ogrinfo(*dir_, {"-so", "-al", c.output});
    ASSERT_EQ(info.exit_code, 0) << info.error;
    const Summary summary = ReadSummary(info.output);
    // Each polyline becomes exactly one feature.
    EXPECT_EQ(summary.features, polylines);
    // The box was read from WORLD.ZM2, so only exports of form 2 are checked against it.
    if (c.form == 2) {
      // ogrinfo prints six decimals.
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(summary.extent[k], box[k], 1e-6) << k;
    }

    // The converter names its output in capitals after the first dot.
    const std::string back = "BACK" + std::to_string(index) + ".ZM1";
    const RunResult imported = Zmtool(dir_->path(), {"import", c.output, "-o", back});
    ASSERT_EQ(imported.exit_code, 0) << imported.error;
    // Gridprep converts the imported raw text into the case's form and writes the result next to
    // it.
    ASSERT_EQ(Gridprep(dir_->path(), c.form, back).exit_code, 0);
    std::string converted = back;
    // Replaces the last character with the form digit. For the fourth case, w.fgb of form 2,
    // BACK4.ZM1 becomes BACK4.ZM2, which is the file compared next.
    converted.back() = static_cast<char>('0' + c.form);
    // A whole-file comparison covers points, pen flags and header together. One point read back as
    // a neighbouring value would already fail it.
    EXPECT_TRUE(ReadFile(*dir_ / converted) == ReadFile(*dir_ / input)) << "differs from " << input;
  }
}

// GPX wrote 15 decimals, short of a ZM2 value; its tracks now give back the
// converter's file too.
TEST_F(WorldRoundTrip, GpxTracksGiveBackTheSameFile) {
  ASSERT_EQ(Zmtool(dir_->path(), {"export", "WORLD.ZM2", "-o", "w.gpx"}).exit_code, 0);
  const RunResult imported = Zmtool(dir_->path(), {"import", "w.gpx", "-o", "GPX.ZM1"});
  ASSERT_EQ(imported.exit_code, 0) << imported.error;
  // Conversion to form 2 must land on the same stored values as the original, so every decimal GPX
  // wrote is checked by the byte comparison that follows.
  ASSERT_EQ(Gridprep(dir_->path(), 2, "GPX.ZM1").exit_code, 0);
  EXPECT_TRUE(ReadFile(*dir_ / "GPX.ZM2") == ReadFile(*dir_ / "WORLD.ZM2"));
}

// Raw text is read as the converter reads it: its doubles come back from a
// GeoPackage, and converting the imported text gives the converter's file.
TEST_F(WorldRoundTrip, RawTextInputIsReadAsTheConverterReadsIt) {
  // Starts from raw WORLD.ZM1 text, not from a converted form. The GeoPackage therefore holds the
  // doubles that export read from that text.
  ASSERT_EQ(Zmtool(dir_->path(), {"export", "WORLD.ZM1", "-o", "raw.gpkg"}).exit_code, 0);
  ASSERT_EQ(Zmtool(dir_->path(), {"import", "raw.gpkg", "-o", "RAW.ZM1"}).exit_code, 0);
  ASSERT_EQ(Gridprep(dir_->path(), 2, "RAW.ZM1").exit_code, 0);
  EXPECT_TRUE(ReadFile(*dir_ / "RAW.ZM2") == ReadFile(*dir_ / "WORLD.ZM2"));
}

// Attributes and values as another program sees them.
TEST(Export, AttributesAndStoredValues) {
  TempDir dir;
  // A.ZM1 holds two polylines, of two points and then one, separated by the blank line. B.ZM1 is
  // converted to form 0 first, so export reads its values as hundredths.
  WriteFile(dir / "A.ZM1", "1.5 2.25\r\n-3.125 4\r\n\r\n10 20\r\n");
  WriteFile(dir / "B.ZM1", "0.07 -0.01\r\n0.02 0.03\r\n");
  ASSERT_EQ(Gridprep(dir.path(), 0, "B.ZM1").exit_code, 0);
  // Both inputs go into one file: three features, each tagged with its source name.
  const RunResult run = Zmtool(dir.path(), {"export", "A.ZM1", "B.ZM0", "-o", "ab.geojson"});
  ASSERT_EQ(run.exit_code, 0) << run.error;
  const RunResult info = Ogrinfo(dir, {"-al", "-q", "ab.geojson"});
  ASSERT_EQ(info.exit_code, 0) << info.error;
  // Longitude is x; ZM0 hundredths come out divided by 100.
  const char* expected[] = {
      "source (String) = A.ZM1", "polyline (Integer) = 1",
      "points (Integer) = 2",    "LINESTRING (2.25 1.5,4.0 -3.125)",
      "polyline (Integer) = 2",  "LINESTRING (20 10)",
      "source (String) = B.ZM0", "LINESTRING (-0.01 0.07,0.03 0.02)",
  };
  // Each expected text must be found at or after the start of the previous match, so the list
  // checks order as well as presence. Two equal neighbours would match the same spot.
  std::size_t at = 0;
  for (const char* text : expected) {
    const std::size_t found = info.output.find(text, at);
    ASSERT_NE(found, std::string::npos) << text << "\n" << info.output;
    at = found;
  }
  const RunResult srs = Ogrinfo(dir, {"-so", "-al", "ab.geojson"});
  // Two polylines come from A.ZM1 and one from B.ZM0.
  EXPECT_NE(srs.output.find("Feature Count: 3"), std::string::npos);
  EXPECT_NE(srs.output.find("ID[\"EPSG\",4326]"), std::string::npos) << srs.output;

  // The driver is named with -f, so the output name needs no extension.
  const RunResult named =
      Zmtool(dir.path(), {"export", "-f", "ESRI Shapefile", "A.ZM1", "-o", "named"});
  ASSERT_EQ(named.exit_code, 0) << named.error;
  // Only A.ZM1 was exported here, so there are two features.
  EXPECT_EQ(ReadSummary(Ogrinfo(dir, {"-so", "-al", "named"}).output).features, 2);
}

// Attribute strings are UTF-8; file names are bytes. A name that is no
// UTF-8 was written as it stood, making a GeoJSON file no reader takes.
// Each longest start of a sequence becomes one U+FFFD.
// KML and GPX layers begin with fields of their own (Name, Description;
// name, cmt, desc, ...): set by index, the file name became the placemark's
// name and the point count was written as "source".
TEST(Export, FieldsKeepTheirNamesInKmlAndGpx) {
  TempDir dir;
  // Two polylines of two and three points, so the last feature has polyline 2 and points 3. A
  // field set by position would show that count 3 in a string field.
  WriteFile(dir / "A.ZM1", "1.5 2.25\r\n-3.125 4\r\n\r\n10 20\r\n11 21\r\n12 22\r\n");
  struct Case {
    const char* output;
    std::vector<std::string> layer;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"a.kml", {}, {"source (String) = A.ZM1", "polyline (Integer) = 2", "points (Integer) = 3"}},
      {"a.gpx",
       {"tracks"},
       {"ogr_source (String) = A.ZM1", "ogr_polyline (Integer) = 2", "ogr_points (Integer) = 3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const RunResult run = Zmtool(dir.path(), {"export", "A.ZM1", "-o", c.output});
    ASSERT_EQ(run.exit_code, 0) << run.error;
    std::vector<std::string> args = {"-q", c.output};
    // KML is read with -al, covering every layer. For GPX the "tracks" layer is named instead, and
    // its attributes carry the "ogr_" prefix seen in the expected texts.
    if (c.layer.empty()) args.insert(args.begin(), "-al");
    args.insert(args.end(), c.layer.begin(), c.layer.end());
    const RunResult info = Ogrinfo(dir, args);
    ASSERT_EQ(info.exit_code, 0) << info.error;
    for (const std::string& text : c.expected)
      EXPECT_NE(info.output.find(text), std::string::npos) << text << "\n" << info.output;
    // No string attribute may print as "(String) = 3", the sign of a point count written into the
    // wrong field.
    EXPECT_EQ(info.output.find("(String) = 3"), std::string::npos) << info.output;
  }
}

// --where picks polylines by the attributes every format gets, keeping
// their numbers in the file; -lco reaches the driver.
TEST(Export, WhereAndLayerOptionsReachTheFile) {
  TempDir dir;
  // Three polylines of 2, 3 and 2 points. Only the second passes "points > 2", and it keeps
  // polyline number 2 rather than being renumbered to 1.
  WriteFile(dir / "A.ZM1", "1 2\r\n3 4\r\n\r\n10 20\r\n11 21\r\n12 22\r\n\r\n5 5\r\n6 6\r\n");
  const RunResult run = Zmtool(dir.path(), {"export", "A.ZM1", "--where", "points > 2", "-lco",
                                            "WRITE_BBOX=YES", "-o", "a.geojson"});
  ASSERT_EQ(run.exit_code, 0) << run.error;
  EXPECT_NE(run.error.find("export: 1 polyline, 3 points"), std::string::npos) << run.error;
  const std::string text = ReadFile(dir / "a.geojson");
  // "bbox" appears only if WRITE_BBOX=YES reached the GeoJSON driver through -lco.
  EXPECT_NE(text.find("\"bbox\""), std::string::npos) << text;
  const RunResult info = Ogrinfo(dir, {"-al", "-q", "a.geojson"});
  ASSERT_EQ(info.exit_code, 0) << info.error;
  EXPECT_NE(info.output.find("polyline (Integer) = 2"), std::string::npos) << info.output;
  EXPECT_EQ(info.output.find("polyline (Integer) = 1"), std::string::npos) << info.output;
  EXPECT_EQ(info.output.find("polyline (Integer) = 3"), std::string::npos) << info.output;
}

TEST(Export, SourceNamesAreValidUtf8) {
  TempDir dir;
  // These are the UTF-8 bytes of U+FFFD, the replacement character.
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string name;
    std::string source;
    const char* why;
  };
  // Applying the rule above: E2 82 starts a three-byte sequence that is cut short, so the pair
  // becomes one replacement. ED A0 80 would encode a surrogate, so each of its bytes is replaced
  // on its own. The same holds for C0 AF F5.
  const Case cases[] = {
      {"caf\xC3\xA9.ZM1", "caf\xC3\xA9.ZM1", "well-formed UTF-8 stays"},
      {"caf\xE9.ZM1", "caf" + fffd + ".ZM1", "a Latin-1 byte"},
      {"a\xE2\x82.ZM1", "a" + fffd + ".ZM1", "a cut three-byte sequence is one"},
      {"b\xED\xA0\x80.ZM1", "b" + fffd + fffd + fffd + ".ZM1", "a surrogate is three"},
      {"c\xC0\xAF\xF5.ZM1", "c" + fffd + fffd + fffd + ".ZM1", "overlong, and beyond U+10FFFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A two-point polyline is enough to make one feature that carries the file name as its source.
    WriteFile(dir / c.name, "1 2\r\n3 4\r\n");
    const RunResult run = Zmtool(dir.path(), {"export", c.name, "-o", "u.geojson"});
    ASSERT_EQ(run.exit_code, 0) << run.error;
    const std::string text = ReadFile(dir / "u.geojson");
    // The raw JSON bytes are checked first; ogrinfo must then accept the file as well.
    EXPECT_NE(text.find("\"source\": \"" + c.source + "\""), std::string::npos) << text;
    const RunResult info = Ogrinfo(dir, {"-al", "-q", "u.geojson"});
    EXPECT_EQ(info.exit_code, 0) << info.error;
    // Both files are removed, so the next case writes a fresh output and the directory holds only
    // one unusual name at a time.
    std::filesystem::remove(dir / "u.geojson");
    std::filesystem::remove(dir / c.name);
  }
}

TEST(Export, BadInputLeavesNothing) {
  TempDir dir;
  WriteFile(dir / "A.ZM1", "1 2\r\n3 4\r\n");
  // A.ZM3 is a whole converted file. CUT.ZM3 below keeps only its first 60 bytes.
  ASSERT_EQ(Gridprep(dir.path(), 3, "A.ZM1").exit_code, 0);
  WriteFile(dir / "CUT.ZM3", ReadFile(dir / "A.ZM3").substr(0, 60));
  // 1e400 lies beyond the largest double, so this raw text holds a point that no double can store.
  WriteFile(dir / "HUGE.ZM1", "1 2\r\n1e400 3\r\n");
  // TABULON_BIN run with "/3" must succeed before the listing is taken, and whatever it writes
  // becomes part of that listing. The TRIG3.BIN case below expects that name to be refused as a
  // TRIG3 file.
  ASSERT_EQ(RunProgram(TABULON_BIN, dir.path(), {"/3"}).exit_code, 0);
  // The snapshot is taken after all setup. Each failing case must leave exactly these entries, so
  // no partial output may survive.
  const std::vector<std::string> before = Listing(dir.path());
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* message;
  };
  // In this table, exit code 1 is a fault of an input, 2 a fault of the command line, and 3 an
  // output that cannot be created.
  const Case cases[] = {
      {{"export", "MISSING.ZM1", "-o", "x.gpkg"}, 1, "MISSING.ZM1: No such file or directory"},
      {{"export", "A.ZM3", "CUT.ZM3", "-o", "x.gpkg"}, 1, "CUT.ZM3: is not a whole number"},
      {{"export", "TRIG3.BIN", "-o", "x.gpkg"}, 1, "TRIG3.BIN: is a TRIG3 file"},
      {{"export", "HUGE.ZM1", "-o", "x.geojson"}, 1, "points that are no finite double"},
      {{"export", "A.ZM3", "-o", "x.nosuch"}, 2, "no OGR driver writes '.nosuch' files"},
      {{"export", "A.ZM3", "-f", "PNG", "-o", "x.png"}, 2, "'PNG' is no OGR driver"},
      {{"export", "A.ZM3", "-o", "A.ZM3"}, 2, "is the same file as the input A.ZM3"},
      {{"export", "A.ZM3", "-o", "no/such/dir/x.gpkg"}, 3, "x.gpkg: cannot create"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args.back());
    const RunResult run = Zmtool(dir.path(), c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.error;
    EXPECT_NE(run.error.find(c.message), std::string::npos) << run.error;
    EXPECT_EQ(Listing(dir.path()), before);
  }
}

// Full-precision values to follow through a projection and back.
double FineLon(int i, int j) {
  // Over the suite's i in 0..19 and j in 0..9, longitudes run from -170 to about 154.11 and
  // latitudes from -80 to about 80.89. The 1e-7·i·j term and the nine-digit steps give each point
  // low-order digits that any rounding in a projection or in text would disturb.
  return -170 + 17.0 * i + 0.123456789 * j + 1e-7 * i * j;
}
double FineLat(int i, int j) {
  return -80 + 8.0 * i + 0.987654321 * j;
}

// Sources made by ogr2ogr from WKT, one layer per table.
class Import : public ::testing::Test {
 protected:
  // Runs once before the suite's tests. Every file the tests read is made here in one shared
  // directory, which TearDownTestSuite deletes after the last test.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    // Four features: a lake with one hole, a two-part river, an empty line string, and a road from
    // (-170, -60) to (170, 60), each given longitude first as WKT has it.
    WriteFile(*dir_ / "shapes.csv",
              "id,kind,WKT\n"
              "1,lake,\"POLYGON ((0 0,10 0,10 10,0 10,0 0),(2 2,3 2,3 3,2 2))\"\n"
              "2,river,\"MULTILINESTRING ((1 1,2 2),(3 3,4 4,5 5))\"\n"
              "3,river,\"LINESTRING EMPTY\"\n"
              "4,road,\"LINESTRING (-170 -60,170 60)\"\n");
    // Lines on both sides of the 180th meridian, and one far from it.
    WriteFile(*dir_ / "pacific.geojson",
              "{\"type\": \"FeatureCollection\", \"features\": ["
              "{\"type\": \"Feature\", \"properties\": {}, \"geometry\": {\"type\": "
              "\"LineString\", \"coordinates\": [[170, 1], [175, 2]]}},"
              "{\"type\": \"Feature\", \"properties\": {}, \"geometry\": {\"type\": "
              "\"LineString\", \"coordinates\": [[-175, 3], [-170, 4]]}},"
              "{\"type\": \"Feature\", \"properties\": {}, \"geometry\": {\"type\": "
              "\"LineString\", \"coordinates\": [[0, 5], [10, 6]]}}]}");
    // The ring's last point differs from its first, so the ring is stored open.
    WriteFile(*dir_ / "open.geojson",
              "{\"type\": \"Polygon\", \"coordinates\": [[[0, 0], [1, 0], [1, 1]]]}");
    WriteFile(*dir_ / "curves.csv", "id,WKT\n1,\"CIRCULARSTRING (0 0,1 1,2 0)\"\n");
    // One point and a two-point multipoint: three point geometries spread over two features.
    WriteFile(*dir_ / "places.csv", "id,WKT\n1,\"POINT (7 8)\"\n2,\"MULTIPOINT ((1 2),(3 4))\"\n");
    // Each coordinate is written as DoubleText writes it, so the CSV reader gets the exact doubles
    // that FineLon and FineLat return.
    std::string lines = "id,WKT\n";
    for (int i = 0; i < 20; ++i) {
      lines += std::to_string(i) + ",\"LINESTRING (";
      for (int j = 0; j < 10; ++j) {
        if (j > 0) lines += ',';
        lines += DoubleText(FineLon(i, j));
        lines += ' ';
        lines += DoubleText(FineLat(i, j));
      }
      lines += ")\"\n";
    }
    WriteFile(*dir_ / "fine.csv", lines);
    // Transverse Mercator is only good near its central meridian (15 E
    // for zone 33): lines 10 and 11 lie within 20 degrees of it.
    const std::vector<std::vector<std::string>> makes = {
        {"-f", "GPKG", "data.gpkg", "shapes.csv", "-nln", "shapes", "-a_srs", "EPSG:4326"},
        {"-f", "GPKG", "-update", "data.gpkg", "curves.csv", "-nln", "curves", "-a_srs",
         "EPSG:4326"},
        {"-f", "GPKG", "-update", "data.gpkg", "places.csv", "-nln", "places", "-a_srs",
         "EPSG:4326"},
        {"-f", "GPKG", "-update", "data.gpkg", "shapes.csv", "-nln", "nothing", "-a_srs",
         "EPSG:4326", "-where", "id > 100"},
        {"-f", "GPKG", "fine.gpkg", "fine.csv", "-nln", "fine", "-a_srs", "EPSG:4326"},
        {"-f", "GPKG", "utm.gpkg", "fine.csv", "-nln", "fine", "-s_srs", "EPSG:4326", "-t_srs",
         "EPSG:32633", "-where", "id IN (10, 11)"},
        {"-f", "GPKG", "mercator.gpkg", "fine.csv", "-nln", "fine", "-s_srs", "EPSG:4326", "-t_srs",
         "EPSG:3857"},
        {"-f", "ESRI Shapefile", "bare.shp", "shapes.csv", "-where", "id = 4"},
        {"-f", "GeoJSON", "shapes.geojson", "data.gpkg", "shapes"},
    };
    // Order matters. Each -update adds a layer to data.gpkg, and the last entry copies the shapes
    // layer out of data.gpkg, so that layer must already exist.
    for (const auto& args : makes) {
      std::vector<std::string> all = args;
      // The source file is the fourth argument, or the fifth after "-update"; for the curves entry
      // that is "curves.csv". CSV sources get GDAL's CSV open options, which take WKT as the
      // geometry, drop it from the attributes and detect field types.
      if (args[args[1] == "GPKG" && args[2] == "-update" ? 4 : 3].ends_with(".csv")) {
        all.insert(all.end(), {"-oo", "GEOM_POSSIBLE_NAMES=WKT", "-oo", "KEEP_GEOM_COLUMNS=NO",
                               "-oo", "AUTODETECT_TYPE=YES"});
      }
      const RunResult made = Ogr2ogr(*dir_, all);
      // A failed make stops the setup, and with it every test of the suite.
      ASSERT_EQ(made.exit_code, 0) << made.error;
    }
  }
  static void TearDownTestSuite() { delete dir_; }
  // Prepends "import" and runs zmtool in the shared directory, so sources are named relative to
  // it.
  static RunResult Run(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"import"};
    all.insert(all.end(), args.begin(), args.end());
    return Zmtool(dir_->path(), all);
  }
  static TempDir* dir_;
};

// Stays null until SetUpTestSuite creates the directory.
TempDir* Import::dir_ = nullptr;

TEST_F(Import, RingsPartsAndFiltersAsRawText) {
  struct Case {
    std::vector<std::string> args;
    const char* text;
    const char* why;
  };
  // With --max-points 3, the five-point lake ring splits into 0 0, 0 10, 10 10 and 10 10, 10 0, 0
  // 0. The four-point hole becomes three points and then two, each piece starting at the previous
  // piece's last point. The box -175,-65,-160,-55 touches only the road's western end, yet the
  // whole road is kept.
  const Case cases[] = {
      {{"--layer", "shapes", "--where", "kind = 'lake'"},
       "0 0\r\n0 10\r\n10 10\r\n10 0\r\n0 0\r\n\r\n2 2\r\n2 3\r\n3 3\r\n2 2\r\n",
       "a ring is one closed polyline, latitude first; a hole is one more"},
      {{"--layer", "shapes", "--where", "kind = 'river'"},
       "1 1\r\n2 2\r\n\r\n3 3\r\n4 4\r\n5 5\r\n",
       "each part of a multi-line is a polyline; the empty line string is skipped"},
      {{"shapes.geojson", "--bbox", "-175,-65,-160,-55"},
       "-60 -170\r\n60 170\r\n",
       "the box keeps what meets it"},
      {{"pacific.geojson", "--bbox", "160,-10,200,10"},
       "1 170\r\n2 175\r\n\r\n3 -175\r\n4 -170\r\n",
       "a box across 180 reads both sides of it"},
      {{"pacific.geojson", "--bbox", "160/-160/-10/10"},
       "1 170\r\n2 175\r\n\r\n3 -175\r\n4 -170\r\n",
       "W/E/S/N with slashes, west above east"},
      {{"pacific.geojson", "--bbox", "-180,-10,180,10"},
       "1 170\r\n2 175\r\n\r\n3 -175\r\n4 -170\r\n\r\n5 0\r\n6 10\r\n",
       "every longitude"},
      {{"open.geojson"}, "0 0\r\n0 1\r\n1 1\r\n0 0\r\n", "a ring stored open is closed"},
      {{"--layer", "shapes", "--where", "kind = 'lake'", "--max-points", "3"},
       "0 0\r\n0 10\r\n10 10\r\n\r\n10 10\r\n10 0\r\n0 0\r\n\r\n2 2\r\n2 3\r\n3 3\r\n\r\n3 3\r\n2 "
       "2\r\n",
       "split pieces share their end points"},
      {{"--layer", "places", "--points"},
       "8 7\r\n\r\n2 1\r\n\r\n4 3\r\n",
       "each point a one-point polyline"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<std::string> args = c.args;
    // The source is data.gpkg unless the case names a GeoJSON file first.
    if (!args[0].ends_with(".geojson")) args.insert(args.begin(), "data.gpkg");
    args.insert(args.end(), {"-o", "OUT.ZM1"});
    const RunResult run = Run(args);
    ASSERT_EQ(run.exit_code, 0) << run.error;
    // The whole file must match, CRLF breaks and blank lines included. Each case overwrites
    // OUT.ZM1.
    EXPECT_EQ(ReadFile(*dir_ / "OUT.ZM1"), c.text);
  }
}

TEST_F(Import, SummaryCountsFeaturesPolylinesPointsAndSkipped) {
  const RunResult run =
      Run({"data.gpkg", "--layer", "shapes", "--layer", "nothing", "-o", "S.ZM1"});
  ASSERT_EQ(run.exit_code, 0) << run.error;
  EXPECT_NE(run.error.find("4 features, 5 polylines, 16 points, 1 skipped"), std::string::npos)
      << run.error;
}

// Points in a projected system come back in degrees; a source in degrees
// passes its doubles through untouched.
TEST_F(Import, ProjectedLayersComeBackInDegrees) {
  struct Case {
    const char* source;
    int first, count;  // the lines of the fine set it holds
    double tolerance;
  };
  const Case cases[] = {
      {"fine.gpkg", 0, 20, 0.0},
      {"utm.gpkg", 10, 2, 1e-9},
      {"mercator.gpkg", 0, 20, 1e-9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const RunResult run = Run({c.source, "-o", "BACK.ZM1"});
    ASSERT_EQ(run.exit_code, 0) << run.error;
    const Polylines got = ReadRaw(ReadFile(*dir_ / "BACK.ZM1"));
    ASSERT_EQ(got.size(), static_cast<std::size_t>(c.count));
    for (int i = 0; i < c.count; ++i) {
      ASSERT_EQ(got[i].size(), 10u);
      for (int j = 0; j < 10; ++j) {
        // first is latitude and second longitude, as ReadRaw stores them.
        EXPECT_NEAR(got[i][j].first, FineLat(c.first + i, j), c.tolerance) << i << " " << j;
        EXPECT_NEAR(got[i][j].second, FineLon(c.first + i, j), c.tolerance) << i << " " << j;
      }
    }
  }
}

TEST_F(Import, CurvesAreMadeLines) {
  const RunResult run = Run({"data.gpkg", "--layer", "curves", "-o", "ARC.ZM1"});
  ASSERT_EQ(run.exit_code, 0) << run.error;
  const Polylines arc = ReadRaw(ReadFile(*dir_ / "ARC.ZM1"));
  // In x y order the arc runs from (0,0) through (1,1) to (2,0). Written latitude first, its ends
  // read (0, 0) and (0, 2).
  ASSERT_EQ(arc.size(), 1u);
  // More than ten points shows the arc was cut into many short segments, not kept as its three
  // given points.
  ASSERT_GT(arc[0].size(), 10u);
  EXPECT_EQ(arc[0].front(), std::make_pair(0.0, 0.0));
  EXPECT_EQ(arc[0].back(), std::make_pair(0.0, 2.0));
  // Every point on the circle through the three: centre (1, 0), radius 1.
  for (const auto& [lat, lon] : arc[0]) EXPECT_NEAR(std::hypot(lon - 1, lat), 1.0, 1e-12);
}

TEST_F(Import, SourceWithoutReferenceSystemIsTakenAsDegrees) {
  // bare.shp was made from the road alone and without -a_srs, so it carries no reference system.
  const RunResult run = Run({"bare.shp", "-o", "BARE.ZM1"});
  ASSERT_EQ(run.exit_code, 0) << run.error;
  EXPECT_NE(
      run.error.find("has no reference system; its coordinates are taken as longitude/latitude"),
      std::string::npos)
      << run.error;
  // The road's two points, written latitude first.
  EXPECT_EQ(ReadFile(*dir_ / "BARE.ZM1"), "-60 -170\r\n60 170\r\n");
}

TEST_F(Import, BadSourcesLeaveNothing) {
  // gdal_create makes a 4x4 GTiff raster for the raster case.
  ASSERT_EQ(
      RunProgram("gdal_create", dir_->path(), {"-of", "GTiff", "-outsize", "4", "4", "raster.tif"})
          .exit_code,
      0);
  WriteFile(*dir_ / "notes.txt", "not map data\n");
  WriteFile(*dir_ / "segments.txt", "# GMT text\n> one\n1 2\n7 north\n");
  // The GeoJSON breaks off inside an array, so GDAL's parser reports a line position.
  WriteFile(*dir_ / "broken.geojson",
            "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\n[[1,2],\n");
  // The listing is taken after these files are written. Each case must leave it unchanged, so no
  // BAD.ZM1 may appear.
  const std::vector<std::string> before = Listing(dir_->path());
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* message;
  };
  // "0,10,5,1" read as W,S,E,N puts south at 10, above north at 1. The places layer has 2 features
  // holding 3 point geometries, which are skipped without --points.
  const Case cases[] = {
      {{"missing.gpkg"}, 1, "missing.gpkg: cannot be opened as vector data"},
      {{"notes.txt"}, 1, "notes.txt: cannot be opened as vector data"},
      // GDAL's own reason comes first, not only its closing "Failed to read".
      {{"broken.geojson"}, 1, "broken.geojson: cannot be opened as vector data: At line 2"},
      {{"raster.tif"}, 1, "raster.tif: is raster data (GTiff); import reads vector layers"},
      {{"data.gpkg", "--layer", "lakes"}, 1, "has no layer 'lakes' (layers: shapes, curves"},
      {{"data.gpkg", "--where", "depth >"}, 1, "--where 'depth >'"},
      {{"data.gpkg", "--layer", "places"},
       1,
       "no lines or polygons to write (2 features, 0 skipped as empty, 3 point geometries "
       "skipped); --points makes each point a one-point polyline"},
      {{"data.gpkg", "-oo", "LIST_ALL_TABLES"}, 2, "-oo wants NAME=VALUE, not 'LIST_ALL_TABLES'"},
      {{"data.gpkg", "--layer", "nothing"}, 1, "no lines or polygons to write (0 features"},
      {{"data.gpkg", "--layer", "shapes", "--where", "id = 3"},
       1,
       "no lines or polygons to write (1 feature, 1 skipped"},
      {{"data.gpkg", "--max-points", "1"}, 2, "--max-points wants a whole number of at least 2"},
      {{"data.gpkg", "--bbox", "0,10,5,1"},
       2,
       "--bbox '0,10,5,1': read as W,S,E,N: south 10 must lie below north 1"},
      {{"segments.txt"}, 1, "segments.txt: line 4: '7 north' is no longitude and latitude"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", "BAD.ZM1"});
    const RunResult run = Run(args);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_NE(run.error.find(c.message), std::string::npos) << run.error;
    EXPECT_EQ(Listing(dir_->path()), before);
  }
}

// GDAL refuses GeoJSON objects above a size limit (200 MB of its memory by
// default), so a 46 MB file with one long coastline line could not be
// imported. A 1 MB limit in the environment stands in for the default here.
TEST_F(Import, LongGeoJsonLineIsReadWhole) {
  std::string points;
  // Longitudes step by 0.1 from -180 and wrap every 3600 points; latitudes step by 0.01 and wrap
  // every 1000. The 60000 points give one line string of more than a megabyte of text, above the
  // limit set below.
  for (int i = 0; i < 60000; ++i) {
    points += (i ? ",[" : "[") + std::to_string(i % 3600 / 10.0 - 180) + "," +
              std::to_string(i % 1000 * 0.01) + "]";
  }
  WriteFile(*dir_ / "long.geojson",
            "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\","
            "\"properties\":{},\"geometry\":{\"type\":\"LineString\",\"coordinates\":[" +
                points + "]}}]}");
  // Drops every inherited OGR_GEOJSON_ variable, so only the limit pushed next applies.
  std::vector<std::string> environment = test_support::EnvironmentWithout("OGR_GEOJSON_");
  environment.push_back("OGR_GEOJSON_MAX_OBJ_SIZE=1");
  // ZMTOOL_BIN is run directly rather than through Run, so that the environment can be passed.
  const RunResult run = test_support::Run({.program = ZMTOOL_BIN,
                                           .args = {"import", "long.geojson", "-o", "LONG.ZM1"},
                                           .directory = dir_->path(),
                                           .environment = environment});
  EXPECT_EQ(run.exit_code, 0) << run.error;
  EXPECT_NE(run.error.find("1 polyline, 60000 points"), std::string::npos) << run.error;
  // Removing both files keeps the shared directory as the other tests' listings expect it.
  std::filesystem::remove(*dir_ / "long.geojson");
  std::filesystem::remove(*dir_ / "LONG.ZM1");
}

// Sources as people have them, made by the programs that make them: lines
// are taken, points only with --points (or skipped and counted beside
// lines), GPX gives its tracks and routes, GMT text its segments.
TEST(ImportSources, WhatPeopleHave) {
  TempDir dir;
  // Every make below reads a CSV, so each one gets these options to take its WKT column as the
  // geometry.
  const std::vector<std::string> wkt_csv = {"-oo", "GEOM_POSSIBLE_NAMES=WKT", "-oo",
                                            "KEEP_GEOM_COLUMNS=NO"};
  WriteFile(dir / "wpt.csv", "id,WKT\n1,\"POINT (7 8)\"\n");
  WriteFile(dir / "rte.csv", "id,WKT\n1,\"LINESTRING (1 2,3 4)\"\n");
  WriteFile(dir / "trk.csv", "id,WKT\n1,\"MULTILINESTRING ((5 6,7 8),(9 10,11 12))\"\n");
  WriteFile(dir / "mixed.csv",
            "id,WKT\n1,\"POINT (7 8)\"\n2,\"LINESTRING (1 2,3 4)\"\n"
            "3,\"GEOMETRYCOLLECTION (POINT (5 5),LINESTRING (6 6,7 7))\"\n");
  WriteFile(dir / "segments.in", "> first\n10.5\t20.25\n11 21\n> second\n-12 -22 3\n-13 -23 4\n");
  // The first three makes build one GeoPackage with layers named waypoints, routes and tracks,
  // with forced geometry types. KML is made straight from the mixed CSV.
  const std::vector<std::vector<std::string>> makes = {
      {"-f", "GPKG", "gpx.gpkg", "wpt.csv", "-nln", "waypoints", "-nlt", "POINT"},
      {"-update", "gpx.gpkg", "rte.csv", "-nln", "routes", "-nlt", "LINESTRING"},
      {"-update", "gpx.gpkg", "trk.csv", "-nln", "tracks", "-nlt", "MULTILINESTRING"},
      {"-f", "KML", "mixed.kml", "mixed.csv"},
  };
  for (const auto& args : makes) {
    std::vector<std::string> all = args;
    all.insert(all.end(), wkt_csv.begin(), wkt_csv.end());
    const RunResult made = Ogr2ogr(dir, all);
    ASSERT_EQ(made.exit_code, 0) << made.error;
  }
  const RunResult gpx =
      Ogr2ogr(dir, {"-f", "GPX", "all.gpx", "gpx.gpkg", "-dsco", "GPX_USE_EXTENSIONS=YES"});
  ASSERT_EQ(gpx.exit_code, 0) << gpx.error;
  // Points as columns, the way spreadsheets and GPS programs write them.
  const RunResult xy =
      Ogr2ogr(dir, {"-f", "CSV", "xy.csv", "gpx.gpkg", "waypoints", "-lco", "GEOMETRY=AS_XY"});
  ASSERT_EQ(xy.exit_code, 0) << xy.error;
  // The column names use mixed case: "Latitude" and "LONG".
  WriteFile(dir / "latlon.csv", "Name,Latitude,LONG\na,60.5,10.25\nb,-61,11\n");
  WriteFile(dir / "eastnorth.csv", "east;north\n1.5;2.5\n");
  WriteFile(dir / "both.csv", "x,y,WKT\n1,2,\"LINESTRING (5 6,7 8)\"\n");
  // gmt convert writes segments.in as geographic (-fg) multisegment text, with '>' markers and up
  // to ten significant digits, into segments.dat.
  const RunResult gmt = RunProgram("gmt", dir.path(),
                                   {"convert", "segments.in", "-fg", "--IO_SEGMENT_MARKER=>",
                                    "--FORMAT_FLOAT_OUT=%.10g", "->segments.dat"});
  ASSERT_EQ(gmt.exit_code, 0) << gmt.error;
  // The first segment header must open the file.
  ASSERT_EQ(ReadFile(dir / "segments.dat").find('>'), 0u) << ReadFile(dir / "segments.dat");

  struct Case {
    std::vector<std::string> args;
    const char* text;
    const char* summary;
    const char* why;
  };
  // Worked counts for all.gpx without --points: the route gives one polyline and the track's two
  // segments give two more, so 3 polylines of 2 points and 6 points from 2 features. With --points
  // the waypoint (7, 8) comes first as "8 7" and adds a fourth polyline.
  const Case cases[] = {
      {{"all.gpx"},
       "2 1\r\n4 3\r\n\r\n6 5\r\n8 7\r\n\r\n10 9\r\n12 11\r\n",
       "2 features, 3 polylines, 6 points, 0 skipped (empty)",
       "GPX: its routes and tracks, each track segment a polyline"},
      {{"all.gpx", "--points"},
       "8 7\r\n\r\n2 1\r\n4 3\r\n\r\n6 5\r\n8 7\r\n\r\n10 9\r\n12 11\r\n",
       "3 features, 4 polylines, 7 points",
       "GPX: waypoints only with --points"},
      {{"mixed.kml"},
       "2 1\r\n4 3\r\n\r\n6 6\r\n7 7\r\n",
       "3 features, 2 polylines, 4 points, 0 skipped (empty), 2 point geometries skipped",
       "KML: points among lines are skipped and counted"},
      {{"xy.csv", "--points"}, "8 7\r\n", "1 feature, 1 polyline", "CSV: X and Y columns"},
      {{"latlon.csv", "--points"},
       "60.5 10.25\r\n\r\n-61 11\r\n",
       "2 features, 2 polylines",
       "CSV: latitude and longitude columns in any case"},
      {{"eastnorth.csv", "--points", "-oo", "X_POSSIBLE_NAMES=east", "--open-option",
        "Y_POSSIBLE_NAMES=north", "-oo", "SEPARATOR=SEMICOLON"},
       "2.5 1.5\r\n",
       "1 feature, 1 polyline",
       "-oo passes any open option"},
      {{"both.csv"}, "6 5\r\n8 7\r\n", "1 polyline", "CSV: a WKT column wins over x and y"},
      {{"segments.dat"},
       "20.25 10.5\r\n21 11\r\n\r\n-22 -12\r\n-23 -13\r\n",
       "2 features, 2 polylines, 4 points",
       "GMT multisegment text: each segment a polyline, further columns ignored"},
      {{"segments.dat", "--where", "header = 'second'"},
       "-22 -12\r\n-23 -13\r\n",
       "1 feature",
       "a GMT segment's header is its attribute"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<std::string> args = {"import"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"-o", "OUT.ZM1"});
    const RunResult run = Zmtool(dir.path(), args);
    ASSERT_EQ(run.exit_code, 0) << run.error;
    EXPECT_EQ(ReadFile(dir / "OUT.ZM1"), c.text);
    EXPECT_NE(run.error.find(c.summary), std::string::npos) << run.error;
  }
  // latlon.csv holds only points. Without --points nothing is left to write, so import exits 1 and
  // leaves no output file.
  const RunResult only_points = Zmtool(dir.path(), {"import", "latlon.csv", "-o", "P.ZM1"});
  EXPECT_EQ(only_points.exit_code, 1);
  EXPECT_NE(only_points.error.find("2 point geometries skipped); --points makes each point"),
            std::string::npos)
      << only_points.error;
  EXPECT_FALSE(fs::exists(dir / "P.ZM1"));
}

// --t-srs reprojects with longitude as x; ogrinfo sees the system and the
// point. A system GDAL does not know is a command-line fault, a point the
// projection cannot take a fault of the input; neither leaves a file.
TEST(Export, ReprojectsWithTargetSystem) {
  TempDir dir;
  // Two points: the origin, and latitude 45 at longitude 90.
  WriteFile(dir / "A.ZM1", "0 0\r\n45 90\r\n");
  // The second point, longitude 180 on the equator, is the antipode of the orthographic
  // projection's centre, so it cannot be projected.
  WriteFile(dir / "FAR.ZM1", "0 0\r\n0 180\r\n");
  const RunResult run =
      Zmtool(dir.path(), {"export", "A.ZM1", "--t-srs", "EPSG:3857", "-o", "m.geojson"});
  ASSERT_EQ(run.exit_code, 0) << run.error;
  const RunResult info = Ogrinfo(dir, {"-al", "m.geojson"});
  ASSERT_EQ(info.exit_code, 0) << info.error;
  EXPECT_NE(info.output.find("ID[\"EPSG\",3857]"), std::string::npos) << info.output;
  // Web Mercator: x = R lon, y = R ln tan(45 + lat/2), R = 6378137 m.
  const double x = 6378137 * M_PI / 2, y = 6378137 * std::log(std::tan(M_PI * 3 / 8));
  const std::size_t at = info.output.find("LINESTRING (0 0,");
  ASSERT_NE(at, std::string::npos) << info.output;
  double got_x = 0, got_y = 0;
  // The first point projects to (0 0); the second point's two numbers follow it.
  ASSERT_EQ(std::sscanf(info.output.c_str() + at, "LINESTRING (0 0,%lf %lf)", &got_x, &got_y), 2);
  EXPECT_NEAR(got_x, x, 1e-6);
  EXPECT_NEAR(got_y, y, 1e-6);

  // The listing is taken before the failing cases; each one must leave the directory as it is.
  const std::vector<std::string> before = Listing(dir.path());
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* message;
  };
  // The codes follow the same split as for export faults. 2 marks a bad option or reference
  // system, and 1 marks a point the projection rejects.
  const Case cases[] = {
      {{"A.ZM1", "--t-srs", "EPSG:99999", "-o", "x.geojson"}, 2, "--t-srs: 'EPSG:99999' is no"},
      {{"A.ZM1", "--t-srs", "nonsense", "-o", "x.geojson"}, 2, "--t-srs: 'nonsense' is no"},
      {{"A.ZM1", "--t-srs", "EPSG:3857", "-o", "x.kml"},
       2,
       "--t-srs: KML holds longitude/latitude on WGS 84 only"},
      {{"FAR.ZM1", "--t-srs", "+proj=ortho +lat_0=0 +lon_0=0", "-o", "x.gpkg"},
       1,
       "FAR.ZM1: polyline 1, point 2: cannot be transformed to +proj=ortho"},
      // GeoJSON names its system by EPSG code alone: without one the file
      // read back as WGS 84 degrees. GeoJSONSeq carried the points back
      // to WGS 84 itself.
      {{"A.ZM1", "--t-srs", "+proj=merc +lon_0=10 +datum=WGS84", "-o", "x.geojson"},
       2,
       "--t-srs: GeoJSON names a reference system only by its EPSG code"},
      {{"A.ZM1", "--t-srs", "EPSG:3857", "-o", "x.geojsons"},
       2,
       "--t-srs: GeoJSONSeq holds longitude/latitude on WGS 84 only"},
      {{"A.ZM1", "--t-srs", "EPSG:4978", "-o", "x.gpkg"}, 2, "'EPSG:4978' is geocentric"},
      {{"A.ZM1", "-lco", "NO_SUCH_OPTION=1", "-o", "x.geojson"},
       2,
       "-lco NO_SUCH_OPTION: GeoJSON layers take no such option"},
      {{"A.ZM1", "--where", "points >", "-o", "x.geojson"}, 2, "--where: 'points >' is no"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = {"export"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult failed = Zmtool(dir.path(), args);
    EXPECT_EQ(failed.exit_code, c.exit_code) << failed.error;
    EXPECT_NE(failed.error.find(c.message), std::string::npos) << failed.error;
    EXPECT_EQ(Listing(dir.path()), before);
  }
  // WGS 84 by another name is no reprojection: KML takes it.
  const RunResult same = Zmtool(
      dir.path(), {"export", "A.ZM1", "--t-srs", "+proj=longlat +datum=WGS84", "-o", "same.kml"});
  // "+proj=longlat +datum=WGS84" is taken as WGS 84, so KML accepts it even though --t-srs is
  // given.
  EXPECT_EQ(same.exit_code, 0) << same.error;
  // The two points are written as longitude,latitude pairs.
  EXPECT_NE(ReadFile(dir / "same.kml").find("<coordinates>0,0 90,45</coordinates>"),
            std::string::npos);
}

// Every text format writes each coordinate as its shortest text: CSV wrote
// 63.850000000000001 for 63.85, GPX 5.0 for 5.000000000000001 (a different
// value), GeoJSON the first of 16, 15 or 14 digits where 17 showed six
// zeros. Each reads back to the exact value, through ogrinfo and import.
TEST(Export, TextFormatsWriteShortestNumbers) {
  TempDir dir;
  // 0.30000000000000004 is one unit above 0.3; GeoJSON's fallback gave 0.3.
  // The raw text -98.27800798339361 is the double whose shortest text is
  // -98.2780079833936 (raw map text needs the longer one).
  const std::string raw =
      "63.85 10.1\r\n5.000000000000001 -3.3\r\n\r\n0.30000000000000004 1e-07\r\n"
      "-98.27800798339361 179.99999999999997\r\n";
  // Two polylines separated by the blank line, each point given latitude first.
  WriteFile(dir / "A.ZM1", raw);
  const char* outputs[] = {"a.csv", "a.geojson", "a.kml", "a.gpx", "a.gmt", "a.gml"};
  for (const char* output : outputs) {
    SCOPED_TRACE(output);
    const RunResult run = Zmtool(dir.path(), {"export", "A.ZM1", "-o", output});
    ASSERT_EQ(run.exit_code, 0) << run.error;
    const std::string text = ReadFile(dir / output);
    // Each number must appear in its shortest form in every format. -98.2780079833936 is also
    // found inside the longer raw text.
    for (const char* number : {"63.85", "10.1", "5.000000000000001", "-3.3", "0.30000000000000004",
                               "1e-07", "-98.2780079833936", "179.99999999999997"}) {
      EXPECT_NE(text.find(number), std::string::npos) << number << "\n" << text;
    }
    // These two checks reject the 17-digit forms of 63.85 and 5.000000000000001.
    EXPECT_EQ(text.find("63.850000"), std::string::npos) << text;
    EXPECT_EQ(text.find("5.0000000000000009"), std::string::npos) << text;
    // ogrinfo must parse every format; only its exit code is checked here.
    const RunResult info = Ogrinfo(dir, {"-al", "-q", output});
    EXPECT_EQ(info.exit_code, 0) << info.error;
    // A CSV file holds no reference system, and a latitude of -98 is no
    // degrees unless the source's system is named.
    std::vector<std::string> args = {"import", output, "-o", "BACK.ZM1"};
    if (std::string(output) == "a.csv") args.insert(args.end(), {"--s-srs", "EPSG:4326"});
    const RunResult back = Zmtool(dir.path(), args);
    ASSERT_EQ(back.exit_code, 0) << back.error;
    // import writes the raw text back unchanged, including -98.27800798339361, whose shortest text
    // would not read back through the raw-file reading.
    EXPECT_EQ(ReadFile(dir / "BACK.ZM1"), raw);
    // Removing the output keeps each format's run apart from the next.
    fs::remove(dir / output);
  }
}

// Compares bytes, so -0.0 and 0.0 count as different where == would call them equal.
bool SameDouble(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Significant digits of a decimal text.
int Digits(const std::string& text) {
  // Counts the digits from the first nonzero one up to any 'e', trailing zeros included. "0.00120"
  // gives 3 and "1e-07" gives 1.
  int digits = 0;
  bool leading = true;
  for (char c : text) {
    if (c == 'e') break;
    if (c < '0' || c > '9') continue;
    if (c != '0') leading = false;
    if (!leading) ++digits;
  }
  return digits;
}

// The text gives back the double under correct rounding and through the
// raw-file reading; it is the shortest correctly rounded text where that
// one does both, and has at most 17 digits otherwise.
void ExpectGoodText(double value) {
  const std::string text = DoubleText(value);
  double exact = 0;
  // from_chars reads with correct rounding, the reading any standard reader applies.
  const auto read = std::from_chars(text.data(), text.data() + text.size(), exact);
  // The whole text must be one number, with nothing left over.
  ASSERT_TRUE(read.ptr == text.data() + text.size()) << text;
  EXPECT_TRUE(SameDouble(exact, value)) << text;
  // ParseReal is the reading that raw map files get. Its value is narrowed to double before the
  // comparison.
  const ParsedReal parsed = ParseReal(text);
  EXPECT_EQ(parsed.error_position, 0) << text;
  EXPECT_TRUE(SameDouble(static_cast<double>(parsed.value), value)) << text;
  char buffer[40];
  // to_chars without a format gives the shortest text that reads back under correct rounding.
  const std::string shortest(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
  // When that shortest text also survives ParseReal, DoubleText must equal it exactly. Otherwise,
  // as for -98.27800798339361, it may be longer, but never more than 17 digits.
  if (SameDouble(static_cast<double>(ParseReal(shortest).value), value)) {
    EXPECT_EQ(text, shortest);
  } else {
    EXPECT_LE(Digits(text), 17) << text;
  }
}

TEST(DoubleText, GivesBackTheDoubleThroughBothReadings) {
  struct Case {
    double value;
    const char* text;
    const char* why;
  };
  const Case cases[] = {
      {0.0, "0", "zero"},
      {-0.0, "-0", "the sign of zero is kept"},
      {-170.5, "-170.5", "short values stay short"},
      {1e-7, "1e-07", "exponent form where it is shorter"},
      // The correctly rounded shortest text, -98.2780079833936, scales to an
      // extended value that rounds to the neighbouring double.
      {-0x1.891cae1ff2cf5p+6, "-98.27800798339361", "one digit more where the reading needs it"},
  };
  // Each listed value must give exactly its text and then pass the general checks.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(DoubleText(c.value), c.text);
    ExpectGoodText(c.value);
  }
  // The values include the smallest subnormal, the smallest normal and the largest finite double,
  // each checked with its negative too.
  for (double edge :
       {5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 90.0, 180.0, 0.1, 1.0 / 3}) {
    ExpectGoodText(edge);
    ExpectGoodText(-edge);
  }
  // A fixed nonzero seed gives the same sequence every run.
  std::uint64_t state = 88172645463325252ull;  // xorshift: the same values every run
  for (int i = 0; i < 200000; ++i) {
    // The shifts 13, 7 and 17 make one xorshift64 step, which never turns a nonzero state into
    // zero.
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // state >> 11 keeps 53 bits, and multiplying by 2^-53 gives a value in [0, 1). The coordinate
    // therefore lies in [-180, 180), with all top bits set giving just under 180.
    const double coordinate = -180 + 360 * static_cast<double>(state >> 11) * 0x1p-53;
    ExpectGoodText(coordinate);
    double any = 0;
    // The mask clears the sign bit and the lowest exponent bit. The exponent field is then at most
    // 0x7FE, so the value is finite and never negative.
    const std::uint64_t bits = state & 0x7FEFFFFFFFFFFFFFull;
    std::memcpy(&any, &bits, sizeof any);
    ExpectGoodText(any);
  }
}

}  // namespace
