#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TempDir.h"
#include "common/FileNames.h"

namespace {

TEST(FileNames, ExistingNamesMatchWithoutRegardToCase) {
  TempDir dir;
  mkdir((dir / "maps").c_str(), 0755);
  dir.Write("maps/europe.zm1", "");
  dir.Write("maps/Asia.ZM1", "");
  dir.Write("maps/asia.zm1", "");
  dir.Write("maps/ASIA.zm1", "");
  dir.Write("maps/exact.ZM1", "");
  dir.Write("maps/EXACT.ZM1", "");
  EXPECT_EQ(ResolveFileName(dir / "MAPS/EUROPE.ZM1"), dir / "maps/europe.zm1");
  EXPECT_EQ(ResolveFileName(dir.Path() + "\\MAPS\\EUROPE.ZM1"), dir / "maps/europe.zm1")
      << "a backslash separates directories";
  EXPECT_EQ(ResolveFileName(dir / "maps/ASIA.ZM1"), dir / "maps/ASIA.zm1")
      << "the case-variant that sorts first byte-wise";
  EXPECT_EQ(ResolveFileName(dir / "maps/EXACT.ZM1"), dir / "maps/EXACT.ZM1")
      << "an exact match comes first";
  EXPECT_EQ(ResolveFileName(dir / "MAPS/NONE.ZM1"), dir / "maps/NONE.ZM1");
  EXPECT_EQ(ResolveFileName(dir / "NODIR/X/y.zm1"), dir / "NODIR/X/y.zm1");
}

TEST(FileNames, CreatedNamesKeepTheirSpellingUnlessAVariantExists) {
  TempDir dir;
  mkdir((dir / "maps").c_str(), 0755);
  dir.Write("maps/europe.zm2", "old");
  EXPECT_EQ(ResolveFileName(dir / "MAPS/EUROPE.ZM2"), dir / "maps/europe.zm2")
      << "an existing case-variant is replaced";
  EXPECT_EQ(ResolveFileName(dir / "MAPS/EUROPE.ZM3"), dir / "maps/EUROPE.ZM3");
  EXPECT_EQ(ResolveFileName("TRIG2.BIN"), "TRIG2.BIN");
}

}  // namespace
