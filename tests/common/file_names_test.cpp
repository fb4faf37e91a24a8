/*
 * Checks that ResolveFileName swaps each existing path component for its on-disk spelling,
 * ignoring case and accepting backslashes, while components that do not exist keep the caller's
 * spelling.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/FileNames.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

using common::ResolveFileName;

namespace {

using test_support::TempDir;
using test_support::WriteFile;

TEST(FileNames, ExistingNamesMatchWithoutRegardToCase) {
  TempDir dir;
  // at gives the full path of a name under the temporary directory, the form ResolveFileName
  // returns.
  auto at = [&dir](const char* name) { return (dir / name).string(); };
  mkdir(at("maps").c_str(), 0755);
  WriteFile(dir / "maps/europe.zm1", "");
  WriteFile(dir / "maps/Asia.ZM1", "");
  WriteFile(dir / "maps/asia.zm1", "");
  WriteFile(dir / "maps/ASIA.zm1", "");
  WriteFile(dir / "maps/exact.ZM1", "");
  WriteFile(dir / "maps/EXACT.ZM1", "");
  EXPECT_EQ(ResolveFileName(at("MAPS/EUROPE.ZM1")), at("maps/europe.zm1"));
  EXPECT_EQ(ResolveFileName(dir.path().string() + "\\MAPS\\EUROPE.ZM1"), at("maps/europe.zm1"))
      << "a backslash separates directories";
  // Of the three variants of asia.zm1, ASIA.zm1 wins because uppercase letters sort before
  // lowercase ones byte-wise.
  EXPECT_EQ(ResolveFileName(at("maps/ASIA.ZM1")), at("maps/ASIA.zm1"))
      << "the case-variant that sorts first byte-wise";
  EXPECT_EQ(ResolveFileName(at("maps/exact.ZM1")), at("maps/exact.ZM1"))
      << "an exact match comes first, though EXACT.ZM1 sorts before it";
  EXPECT_EQ(ResolveFileName(at("MAPS/NONE.ZM1")), at("maps/NONE.ZM1"));
  EXPECT_EQ(ResolveFileName(at("NODIR/X/y.zm1")), at("NODIR/X/y.zm1"));
}

TEST(FileNames, CreatedNamesKeepTheirSpellingUnlessAVariantExists) {
  TempDir dir;
  auto at = [&dir](const char* name) { return (dir / name).string(); };
  mkdir(at("maps").c_str(), 0755);
  WriteFile(dir / "maps/europe.zm2", "old");
  EXPECT_EQ(ResolveFileName(at("MAPS/EUROPE.ZM2")), at("maps/europe.zm2"))
      << "an existing case-variant is replaced";
  // No variant of EUROPE.ZM3 exists, so only the directory is corrected; a bare name matching
  // nothing stays as given.
  EXPECT_EQ(ResolveFileName(at("MAPS/EUROPE.ZM3")), at("maps/EUROPE.ZM3"));
  EXPECT_EQ(ResolveFileName("TRIG2.BIN"), "TRIG2.BIN");
}

}  // namespace
