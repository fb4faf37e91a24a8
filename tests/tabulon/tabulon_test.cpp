/*
 * Runs the built tabulon binary in fresh scratch directories and checks what it leaves behind: the
 * sizes and chosen entries of TRIG2.BIN and TRIG3.BIN, the exact console text, the usage text for
 * bad switches, and the exit codes when the table file or the console fails. Each run goes through
 * RunTabulon or test_support::Run, and a directory is reused only where a test runs twice in it on
 * purpose.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Run.h"
#include "tests/support/TempDir.h"

namespace {

using test_support::ReadFile;
using test_support::RunResult;
using test_support::TempDir;
using test_support::WriteFile;

// Runs tabulon in `dir`.
RunResult RunTabulon(const TempDir& dir, const std::vector<std::string>& args) {
  return test_support::Run({.program = TABULON_BIN, .args = args, .directory = dir.path()});
}

// Each int is cast to char, so values 0 to 255 become the raw bytes a file holds.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

std::string Entry(const std::string& file, int table, int i, int size) {
  // Each file holds two tables of 9001 entries back to back; for example, table 1, entry 4500 of
  // the 6-byte form starts at 9001*6 + 4500*6 = 81006.
  const std::size_t table_bytes = 9001u * static_cast<std::size_t>(size);
  return file.substr(table * table_bytes + static_cast<std::size_t>(i * size),
                     static_cast<std::size_t>(size));
}

struct EntryCase {
  int table;  // 0 Ln(Tan(x)), 1 Sin(x)
  int i;
  std::string single;
  std::string real6;
};

// Expected bytes of the same entries in both forms, compared byte for byte as the files hold them.
const EntryCase kEntries[] = {
    {0, 1, Bytes({0xD3, 0x02, 0x37, 0x39}), Bytes({0x74, 0x92, 0x5A, 0xD3, 0x02, 0x37})},
    {0, 4500, Bytes({0xB3, 0xA1, 0x61, 0x3F}), Bytes({0x80, 0xCF, 0x0B, 0xB3, 0xA1, 0x61})},
    {0, 8500, Bytes({0x3E, 0x67, 0x48, 0x40}), Bytes({0x82, 0x26, 0xB3, 0x3D, 0x67, 0x48})},
    {0, 8501, Bytes({0x1F, 0x05, 0xAA, 0x42}), Bytes({0x87, 0x52, 0xB8, 0x1E, 0x05, 0x2A})},
    {0, 9000, Bytes({0x00, 0x00, 0xB4, 0x42}), Bytes({0x87, 0x00, 0x00, 0x00, 0x00, 0x34})},
    {1, 0, Bytes({0, 0, 0, 0}), Bytes({0, 0, 0, 0, 0, 0})},
    {1, 3000, Bytes({0x00, 0x00, 0x00, 0x3F}), Bytes({0x80, 0, 0, 0, 0, 0})},
    {1, 4500, Bytes({0xF3, 0x04, 0x35, 0x3F}), Bytes({0x80, 0xFA, 0x33, 0xF3, 0x04, 0x35})},
    {1, 9000, Bytes({0x00, 0x00, 0x80, 0x3F}), Bytes({0x81, 0, 0, 0, 0, 0})},
};

TEST(Tabulon, WritesBothFormsWithTheKnownEntries) {
  TempDir dir;
  // The first run must make TRIG3.BIN from /3 and ignore the rest; the second, with no arguments,
  // makes TRIG2.BIN, the default form.
  ASSERT_EQ(RunTabulon(dir, {"/3", "extra", "args"}).exit_code, 0)
      << "only the first argument counts";
  ASSERT_EQ(RunTabulon(dir, {}).exit_code, 0);
  const std::string trig3 = ReadFile(dir / "TRIG3.BIN");
  const std::string trig2 = ReadFile(dir / "TRIG2.BIN");
  // 2 tables x 9001 entries x 4 bytes = 72008; with 6 bytes, 108012.
  ASSERT_EQ(trig3.size(), 72008u);
  ASSERT_EQ(trig2.size(), 108012u);
  for (const EntryCase& c : kEntries) {
    EXPECT_EQ(Entry(trig3, c.table, c.i, 4), c.single) << "table " << c.table << " entry " << c.i;
    EXPECT_EQ(Entry(trig2, c.table, c.i, 6), c.real6) << "table " << c.table << " entry " << c.i;
  }
  // Entry 0 comes from the double just below pi/4: a tiny negative number.
  float entry0;
  std::memcpy(&entry0, trig3.data(), 4);
  EXPECT_LT(entry0, 0.0f);
  EXPECT_GT(entry0, -1e-15f);
  // The 6-byte form of the same entry must have the top bit of its last byte set, matching the
  // negative float above.
  EXPECT_EQ(static_cast<unsigned char>(Entry(trig2, 0, 0, 6)[5]) & 0x80, 0x80);
}

TEST(Tabulon, RedirectedOutputIsExact) {
  TempDir dir;
  const RunResult run = RunTabulon(dir, {"-3"});
  ASSERT_EQ(run.exit_code, 0);
  // A stage is the title, then the counter at every multiple of 256 up to last_counter, each ended
  // by a carriage return, then 9000 and a line end; for example, 8448 gives 0, 256, ..., 8448.
  auto stage = [](const std::string& title, int last_counter) {
    std::string s = "          " + title + "\r";
    for (int i = 0; i <= last_counter; i += 256) s += std::to_string(i) + "\r";
    return s + "9000\r\n";
  };
  // The banner is cut from the output itself, so only its prefix is pinned, not the version after
  // it.
  const std::string banner = run.output.substr(0, run.output.find("\r\n") + 2);
  EXPECT_EQ(banner.rfind("TABULON 1.1  --  ", 0), 0u);
  EXPECT_EQ(run.output, banner + stage("Calculating Ln(Tan(x))", 8448) +
                            stage("Calculating Sin(x)", 8960) + "Done.\r\n");
}

TEST(Tabulon, UnusableSwitchesGiveTheUsageTextOnly) {
  const std::string usage =
      "Usage: tabulon [/2 | /3] to produce TRIG2.BIN or TRIG3.BIN\r\n"
      "       (6-byte reals or IEEE 4-byte reals)\r\n"
      "       Default is /2.\r\n"
      "       See ZEMLARO.DOC for details.\r\n";
  for (const char* args : {"/4", "/23", "3", "/", "?", "x3"}) {
    TempDir dir;
    const RunResult run = RunTabulon(dir, {args});
    EXPECT_EQ(run.exit_code, 1) << args;
    EXPECT_EQ(run.output, usage) << args;
    EXPECT_FALSE(std::filesystem::exists(dir / "TRIG2.BIN")) << "no file for " << args;
  }
}

TEST(Tabulon, FileFailures) {
  TempDir dir;
  // A directory named TRIG2.BIN cannot be opened as a file: exit 2, before any table is
  // calculated.
  mkdir((dir / "TRIG2.BIN").c_str(), 0755);
  RunResult run = RunTabulon(dir, {"/2"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.output.find("\r\nCannot open TRIG2.BIN\r\n"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Calculating"), std::string::npos);

  // Writes through a link to /dev/full fail: the first table still counts to 9000, then the run
  // stops with exit 3.
  ASSERT_EQ(symlink("/dev/full", (dir / "TRIG3.BIN").c_str()), 0);
  run = RunTabulon(dir, {"/3"});
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_NE(run.output.find("9000\r\nCannot write to TRIG3.BIN\r\n"), std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("Sin(x)"), std::string::npos) << "the second table is not computed";
}

// The banner used to wait in the console buffer until the table file was
// created: on a full disk the run emptied an existing TRIG2.BIN and ended
// with "cannot be created" (exit 2). A console that fails stops the run
// with the I/O error stop before the file is touched. With standard output
// closed the table file would even have taken descriptor 1.
TEST(Tabulon, AFailedConsoleStopsBeforeTheTableIsTouched) {
  struct Case {
    const char* redirection;
    int exit_code;
    const char* why;
  };
  const Case kCases[] = {
      {">/dev/full", 101, "a full disk"},
      {">&-", 6, "standard output closed: an invalid handle"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    // $0 is the tabulon path, so the shell replaces itself with tabulon under the case's
    // redirection of standard output.
    const test_support::Command command = {
        .program = "sh",
        .args = {"-c", std::string("exec \"$0\" ") + c.redirection, TABULON_BIN},
        .directory = dir.path()};
    EXPECT_EQ(test_support::Run(command).exit_code, c.exit_code);
    EXPECT_FALSE(std::filesystem::exists(dir / "TRIG2.BIN")) << "no file is created";

    // The second run of each case must leave an existing table unchanged.
    WriteFile(dir / "TRIG2.BIN", "old table");
    EXPECT_EQ(test_support::Run(command).exit_code, c.exit_code);
    EXPECT_EQ(ReadFile(dir / "TRIG2.BIN"), "old table") << "an existing table is kept";
  }
}

TEST(Tabulon, ReplacesAnExistingFileInAnyCase) {
  TempDir dir;
  // The existing file is named in lower case and is larger than a table; it must end at exactly
  // 108012 bytes, so the run truncates it rather than writing over its start.
  WriteFile(dir / "trig2.bin", std::string(200000, 'x'));
  ASSERT_EQ(RunTabulon(dir, {}).exit_code, 0);
  EXPECT_EQ(ReadFile(dir / "trig2.bin").size(), 108012u);
  EXPECT_NE(access((dir / "TRIG2.BIN").c_str(), F_OK), 0) << "no second file beside it";
}

}  // namespace
