// What export and import may touch besides the output they are named: the
// files a source is read from, the sidecars of a multi-file output, a disk
// that fills up while a driver writes, and formats that write no file or
// another name.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ZmtoolRun.h"

namespace fs = std::filesystem;

namespace {

// Raw map text of `lines` polylines of 60 points each, spread over
// 20 x 20 degrees.
std::string RawLines(int lines) {
  std::string text;
  for (int k = 0; k < lines; ++k) {
    if (k > 0) text += "\r\n";
    for (int i = 0; i < 60; ++i) {
      text += std::to_string(k * 0.4 - 10 + 0.001 * i) + " " +
              std::to_string(i * 0.33 - 10 + k * 0.01) + "\r\n";
    }
  }
  return text;
}

// SMALL.ZM3 (2 polylines) and BIG.ZM3 (50) in `dir`.
void MakeMaps(const TempDir& dir) {
  WriteFile(dir / "SMALL.ZM1", RawLines(2));
  WriteFile(dir / "BIG.ZM1", RawLines(50));
  ASSERT_EQ(Gridprep(dir.path(), 3, "SMALL.ZM1").exit_code, 0);
  ASSERT_EQ(Gridprep(dir.path(), 3, "BIG.ZM1").exit_code, 0);
}

// `zmtool import shp/ice.shp -o shp/ice.prj` cleared the shapefile's
// reference system, `-o shp/ice.dbf` destroyed its attributes and `import
// /vsizip/a.zip -o a.zip` replaced the archive: only the source's own name
// was compared with the output. Every file GDAL reads for the source, and
// the archive behind a virtual path, is refused (exit 2, nothing changed).
// Names of no form import writes are refused by their name first; an
// archive named as raw text reaches the comparison.
TEST(ImportOutput, NoFileTheSourceIsReadFromIsReplaced) {
  TempDir dir;
  MakeMaps(dir);
  fs::create_directory(dir / "shp");
  ASSERT_EQ(Zmtool(dir.path(), {"export", "SMALL.ZM3", "-o", "shp/ice.shp"}).exit_code, 0);
  ASSERT_EQ(
      RunProgram("zip", dir / "shp", {"-q", "../a.zip", "ice.shp", "ice.shx", "ice.dbf", "ice.prj"})
          .exit_code,
      0);
  fs::copy_file(dir / "a.zip", dir / "A.ZM1");
  constexpr const char* kSameFile = "is the same file as the input";
  constexpr const char* kNoForm = "import writes raw map text";
  struct Case {
    const char* source;
    const char* output;
    const char* message;
    const char* why;
  };
  const Case cases[] = {
      {"shp/ice.shp", "shp/ice.prj", kNoForm, "the reference system beside the .shp"},
      {"shp/ice.shp", "shp/ice.dbf", kNoForm, "the attributes"},
      {"shp/ice.shp", "shp/ice.shx", kNoForm, "the index of shapes"},
      {"shp", "shp/ice.dbf", kNoForm, "a folder of shapefiles"},
      {"/vsizip/a.zip", "a.zip", kNoForm, "the archive behind a /vsizip/ path"},
      {"/vsizip/{A.ZM1}", "A.ZM1", kSameFile, "the braced archive name"},
      {"/vsizip/{A.ZM1}/ice.shp", "A.ZM1", kSameFile, "a file inside the archive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string before = ReadFile(dir / c.output);
    const RunResult run = Zmtool(dir.path(), {"import", c.source, "-o", c.output});
    EXPECT_EQ(run.exit_code, 2) << run.error;
    EXPECT_NE(run.error.find(c.message), std::string::npos) << run.error;
    EXPECT_EQ(ReadFile(dir / c.output), before);
  }
  EXPECT_EQ(Listing(dir / "shp"),
            (std::vector<std::string>{"ice.dbf", "ice.prj", "ice.shp", "ice.shx"}));
  // Another name beside them is written as ever.
  EXPECT_EQ(Zmtool(dir.path(), {"import", "/vsizip/a.zip", "-o", "shp/ice.zm1"}).exit_code, 0);
}

// `export -o out.shp` over an earlier shapefile left its other files: a
// stale spatial index out.qix made `ogrinfo -spat` find few of the
// features. The whole set of that base name goes with the old output.
TEST(ExportOutput, AShapefileReplacesItsWholeSet) {
  TempDir dir;
  MakeMaps(dir);
  ASSERT_EQ(Zmtool(dir.path(), {"export", "SMALL.ZM3", "-o", "out.shp"}).exit_code, 0);
  ASSERT_EQ(RunProgram("ogrinfo", dir.path(), {"out.shp", "-sql", "CREATE SPATIAL INDEX ON out"})
                .exit_code,
            0);
  ASSERT_TRUE(fs::exists(dir / "out.qix"));
  for (const char* stale : {"out.sbn", "out.SBX", "out.cpg", "out.shp.xml", "out.qpj"})
    WriteFile(dir / stale, "stale");
  WriteFile(dir / "outer.qix", "another base name");
  const RunResult run = Zmtool(dir.path(), {"export", "BIG.ZM3", "-o", "out.shp"});
  ASSERT_EQ(run.exit_code, 0) << run.error;
  EXPECT_EQ(Listing(dir.path()),
            (std::vector<std::string>{"BIG.ZM1", "BIG.ZM3", "SMALL.ZM1", "SMALL.ZM3", "out.dbf",
                                      "out.prj", "out.shp", "out.shx", "outer.qix"}));
  const RunResult found = RunProgram(
      "ogrinfo", dir.path(), {"-ro", "-so", "out.shp", "out", "-spat", "-180", "-90", "180", "90"});
  EXPECT_NE(found.output.find("Feature Count: 50"), std::string::npos) << found.output;
}

// A small file system mounted for the test, unmounted at the end.
class SmallDisk {
 public:
  explicit SmallDisk(const fs::path& dir) : dir_(dir) {
    fs::create_directory(dir_);
    const RunResult run =
        RunProgram("mount", ".", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", dir_});
    mounted_ = run.exit_code == 0;
    why_ = run.output + run.error;
  }
  ~SmallDisk() {
    if (mounted_) RunProgram("umount", ".", {dir_});
  }
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

 private:
  fs::path dir_;
  bool mounted_ = false;
  std::string why_;
};

// Into a full disk, export wrote 20-24 KB of a 588 KB GeoJSON (and KML),
// exited 0 with its summary and replaced a valid older file with the
// truncated one: those drivers never look at what their writes return. A
// failed write is exit 3 with the old file as it was, for every format (a
// GeoPackage, the smallest of which fills this disk, failed correctly).
TEST(ExportOutput, AFullDiskIsAFailureAndTheOldFileStays) {
  TempDir dir;
  MakeMaps(dir);
  SmallDisk disk(dir / "disk");
  if (!disk.mounted()) GTEST_SKIP() << "a 64 KB tmpfs cannot be mounted here: " << disk.why();
  for (const std::string name : {"out.geojson", "out.kml", "out.csv", "out.shp"}) {
    SCOPED_TRACE(name);
    const std::string output = "disk/" + name;
    ASSERT_EQ(Zmtool(dir.path(), {"export", "SMALL.ZM3", "-o", output}).exit_code, 0);
    const std::vector<std::string> before = Listing(dir / "disk");
    const std::string old = ReadFile(dir / output);
    const RunResult run = Zmtool(dir.path(), {"export", "BIG.ZM3", "-o", output});
    EXPECT_EQ(run.exit_code, 3) << run.error;
    EXPECT_EQ(run.error.find("export:"), std::string::npos) << "no summary: " << run.error;
    EXPECT_EQ(ReadFile(dir / output), old);
    EXPECT_EQ(Listing(dir / "disk"), before);
    for (const std::string& file : before) fs::remove(dir / "disk" / file);
  }
}

// `export -f Memory -o x.dat` exited 0 with no file at all, and `-f OGR_GMT
// -o x.dat` wrote x.gmt. A format that writes no file is refused, and so is
// a name the format would not write as given (exit 2, nothing made).
TEST(ExportOutput, ExactlyTheNameGivenOrNothing) {
  TempDir dir;
  MakeMaps(dir);
  struct Case {
    const char* format;
    const char* output;
    int exit_code;
    const char* why;
  };
  const Case cases[] = {
      {"Memory", "x.dat", 2, "keeps its data in memory"},
      {"MEM", "x.dat", 2, "the same under its newer name"},
      {"OGR_GMT", "x.dat", 2, "writes x.gmt for x.dat"},
      {"OGR_GMT", "x.gmt", 0, "its own extension is written"},
      {"GeoJSON", "x.txt", 0, "a driver that writes any name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::vector<std::string> before = Listing(dir.path());
    const RunResult run =
        Zmtool(dir.path(), {"export", "SMALL.ZM3", "-f", c.format, "-o", c.output});
    EXPECT_EQ(run.exit_code, c.exit_code) << run.error;
    if (c.exit_code != 0) {
      EXPECT_EQ(Listing(dir.path()), before);
      continue;
    }
    EXPECT_TRUE(fs::is_regular_file(dir / c.output));
    fs::remove(dir / c.output);
    EXPECT_EQ(Listing(dir.path()), before);
  }
}

}  // namespace
