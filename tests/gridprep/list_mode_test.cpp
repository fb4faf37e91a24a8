// Runs over a list file, and how names are cleaned and found.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "RunTool.h"

namespace {

const std::string kOnePoint = "1 2\r\n";

TEST(ListMode, NamesAreCleanedAndEndStopsTheList) {
  TempDir dir;
  WriteFile(dir / "EUROPE.ZM1", kOnePoint);
  WriteFile(dir / "ASIA.ZM1", "3 4\r\n5 6\r\n");
  WriteFile(dir / "RUN.LST",
            " \t europe.zm1   the old coastline\r\n"  // blanks and tabs lead, a comment follows
            "asia\r\n"                                // no extension
            "europe.xyz\r\n"                          // any extension becomes .ZM1
            "ending.zm1\r\n"                          // begins with END: passed over
            "END.ZM1\r\n"                             // so is this
            "end  of the list\r\n"                    // exactly END: the list ends
            "missing.zm1\r\n");                       // never read
  const RunResult run = RunGridprep(dir.path(), {"/3", "run.lst"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, kBanner +
                            "Converting files in RUN.LST to .ZM3 format\r\n"
                            "        Processing EUROPE.ZM1\r1\r\r\n"
                            "        Processing ASIA\r2\r\r\n"
                            "        Processing EUROPE.XYZ\r1\r\r\n"
                            "        Processing ENDING.ZM1\r\r\n"
                            "        Processing END.ZM1\r\r\n"
                            "        Processing END\r\r\n");
  EXPECT_EQ(ReadFile(dir / "EUROPE.ZM3").size(), 50u);
  EXPECT_EQ(ReadFile(dir / "ASIA.ZM3").size(), 75u);
  EXPECT_FALSE(std::filesystem::exists(dir / "ENDING.ZM3"));
}

// A missing raw file stops the run; what was converted before stays whole.
TEST(ListMode, MissingRawFileHalfway) {
  TempDir dir;
  WriteFile(dir / "A.ZM1", kOnePoint);
  WriteFile(dir / "C.ZM1", kOnePoint);
  WriteFile(dir / "RUN.LST", "a\r\nb\r\nc\r\n");
  const RunResult run = RunGridprep(dir.path(), {"/0", "RUN.LST"});
  EXPECT_EQ(run.exit_code, 4);
  EXPECT_EQ(run.output, kBanner +
                            "Converting files in RUN.LST to .ZM0 format\r\n"
                            "        Processing A\r1\r\r\n"
                            "        Processing B\rCannot open map file B.ZM1\r\n");
  EXPECT_EQ(ReadFile(dir / "A.ZM0"), Hex("C8 00 64 00 C8 00 64 00 C8 00 84 4E"));
  EXPECT_FALSE(std::filesystem::exists(dir / "C.ZM0"));
}

struct ListCase {
  std::string list;
  std::string output;  // after the heading
  int exit_code;
  const char* why;
};

const ListCase kListCases[] = {
    {"a\r\n", "        Processing A\r1\r\r\n", 0, "a last line end brings no empty name"},
    {"a", "        Processing A\r1\r\r\n", 0, "nor does its absence"},
    {"a\ra\n", "        Processing A\r1\r\r\n        Processing A\r1\r\r\n", 0, "any line end"},
    {"", "        Processing \rCannot open map file .ZM1\r\n", 4, "an empty list file"},
    {"a\r\n \t \r\na\r\n",
     "        Processing A\r1\r\r\n        Processing \rCannot open map file .ZM1\r\n", 4,
     "a blank line names .ZM1"},
};

TEST(ListMode, LineEndsAndEmptyNames) {
  TempDir dir;
  WriteFile(dir / "A.ZM1", kOnePoint);
  for (const ListCase& c : kListCases) {
    WriteFile(dir / "RUN.LST", c.list);
    const RunResult run = RunGridprep(dir.path(), {"run.lst"});
    EXPECT_EQ(run.output, kBanner + "Converting files in RUN.LST to .ZM2 format\r\n" + c.output)
        << c.why;
    EXPECT_EQ(run.exit_code, c.exit_code) << c.why;
  }
}

// Names are upper-cased, then found whatever their case on disk; both
// separators work. The base name used to be cut at the first "." of the
// whole path, so ./europe.zm1 and ../maps/europe.zm1 opened ".ZM1"; it now
// ends at the first "." after the last separator.
TEST(ListMode, PathsAndCase) {
  TempDir dir;
  std::filesystem::create_directories(dir / "maps" / "old");
  WriteFile(dir / "maps" / "europe.zm1", kOnePoint);
  WriteFile(dir / "maps" / "old" / "Asia.Zm1", kOnePoint);
  WriteFile(dir / "maps" / "RUN.LST", "./europe.zm1\r\n..\\maps\\old\\asia.v2.zm1\r\n");

  RunResult run = RunGridprep(dir / "maps" / "old", {"/0", "../run.lst"});
  EXPECT_EQ(run.exit_code, 4) << "list names are relative to the working directory";

  run = RunGridprep(dir / "maps", {"/0", "run.lst"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output, kBanner +
                            "Converting files in RUN.LST to .ZM0 format\r\n"
                            "        Processing ./EUROPE.ZM1\r1\r\r\n"
                            "        Processing ..\\MAPS\\OLD\\ASIA.V2.ZM1\r1\r\r\n");
  EXPECT_EQ(ReadFile(dir / "maps" / "EUROPE.ZM0").size(), 12u);
  EXPECT_EQ(ReadFile(dir / "maps" / "old" / "ASIA.ZM0").size(), 12u);

  run = RunGridprep(dir.path(), {"/3", "Maps/Old/ASIA.old.zm1"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output,
            kBanner + "        Converting MAPS/OLD/ASIA.OLD.ZM1 to .ZM3 format\r1\r\r\n");
  EXPECT_EQ(ReadFile(dir / "maps" / "old" / "ASIA.ZM3").size(), 50u);
}

}  // namespace
