/*
 * Tests the text reader in the order the tools use it: OpenTextInput, SetTextBuffer, then
 * ReadTextInto and SkipLine until AtEnd, then CloseText. After each step, IoResult gives a
 * DOS-style error number, with 0 for success. The tests cover CR, LF, CR LF and Ctrl-Z line and
 * file ends, the cutting of long lines to the variable's capacity, errors on an unopened file and
 * on failed opens, and name lookup that ignores case and accepts backslashes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vector>

#include "common/Stops.h"
#include "common/TextInput.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

namespace err = common::err;
using common::AtEnd;
using common::CloseText;
using common::IoResult;
using common::OpenTextInput;
using common::ReadTextInto;
using common::SetTextBuffer;
using common::ShortString;
using common::SkipLine;
using common::TextInput;

namespace {

using test_support::TempDir;
using test_support::WriteFile;

// Reads every line the way the tools do: ReadTextInto, SkipLine, until AtEnd.
std::vector<std::string> ReadLines(const std::string& path, std::size_t capacity,
                                   std::size_t buffer_size = 128) {
  TextInput file;
  OpenTextInput(file, path);
  EXPECT_EQ(IoResult(), 0);
  // The buffer size is set after the open; small sizes force line ends and Ctrl-Z to fall across
  // refills.
  SetTextBuffer(file, buffer_size);
  std::vector<std::string> lines;
  while (!AtEnd(file)) {
    ShortString line(capacity);
    ReadTextInto(file, line);
    // ReadTextInto stops at a line end or at the capacity; SkipLine then drops whatever is left,
    // so the next read starts on the next line.
    SkipLine(file);
    lines.push_back(line.Text());
  }
  CloseText(file);
  EXPECT_EQ(IoResult(), 0);
  return lines;
}

using Lines = std::vector<std::string>;

TEST(TextInput, LineEnds) {
  TempDir dir;
  struct Case {
    std::string bytes;
    Lines lines;
    const char* why;
  } const kCases[] = {
      {"a\r\nb\r\n", {"a", "b"}, "CR LF; no empty line after the last line end"},
      {"a\rb", {"a", "b"}, "a lone CR ends a line; last line without a line end"},
      {"a\nb\n", {"a", "b"}, "a lone LF ends a line on this host"},
      {"a\n\rb", {"a", "", "b"}, "LF then CR are two line ends"},
      {"a\r\n\r\nb", {"a", "", "b"}, "an empty line"},
      {"", {}, "an empty file is at its end at once"},
      {"a\r\n\x1a"
       "b\r\n",
       {"a"},
       "Ctrl-Z ends the file"},
      {"ab\x1a", {"ab"}, "Ctrl-Z right behind the last line"},
      {"\x1a", {}, "Ctrl-Z alone"},
  };
  for (const auto& c : kCases) {
    WriteFile(dir / "f.txt", c.bytes);
    // Buffers of 1 to 3 bytes make a CR LF pair straddle two refills, and 128 holds each file
    // whole.
    for (std::size_t buffer : {1u, 2u, 3u, 128u}) {
      EXPECT_EQ(ReadLines(dir / "f.txt", 80, buffer), c.lines) << c.why << ", buffer " << buffer;
    }
  }
}

TEST(TextInput, LongLinesAreCutAndTheRestSkipped) {
  TempDir dir;
  // The 100-character line is cut to 80 and its last 20 are skipped; the last line has no line end
  // and exactly fills the capacity.
  WriteFile(dir / "f.txt", std::string(100, 'x') + "\r\nnext\n" + std::string(80, 'y'));
  // 7 makes one line span many refills, while 63500 holds the whole file.
  for (std::size_t buffer : {7u, 63500u}) {
    EXPECT_EQ(ReadLines(dir / "f.txt", 80, buffer),
              (Lines{std::string(80, 'x'), "next", std::string(80, 'y')}));
  }
}

TEST(TextInput, UnopenedFileRecords104) {
  TextInput file;
  ShortString line("old", 80);
  // On a file that was never opened, the read empties the line instead of leaving "old".
  ReadTextInto(file, line);
  EXPECT_EQ(line, "");
  EXPECT_EQ(IoResult(), err::kNotOpenForInput);
  // AtEnd on an unopened file answers false and records the error again.
  EXPECT_FALSE(AtEnd(file));
  EXPECT_EQ(IoResult(), err::kNotOpenForInput);
}

TEST(TextInput, OpenFailuresGiveDosNumbers) {
  TempDir dir;
  TextInput file;
  OpenTextInput(file, (dir / "missing.zm1").string());
  EXPECT_EQ(IoResult(), err::kFileNotFound);
  OpenTextInput(file, (dir / "nodir/missing.zm1").string());
  EXPECT_EQ(IoResult(), err::kPathNotFound);
  mkdir((dir / "sub").c_str(), 0755);
  OpenTextInput(file, (dir / "sub").string());
  EXPECT_EQ(IoResult(), err::kAccessDenied) << "a directory is no text file";
  EXPECT_FALSE(file.open);
  test_support::WriteFile(dir / "real", "1 2\r\n");
  // The name carries a NUL and then ".zm1", so it must not open "real" by stopping at the NUL.
  OpenTextInput(file, (dir / "real").string() + std::string("\0.zm1", 5));
  EXPECT_EQ(IoResult(), err::kFileNotFound) << "the name does not end at its NUL";
  EXPECT_FALSE(file.open);
}

TEST(TextInput, NamesResolveWithoutRegardToCase) {
  TempDir dir;
  mkdir((dir / "Maps").c_str(), 0755);
  WriteFile(dir / "Maps/europe.zm1", "1 2\r\n");
  // Upper-case names with a backslash still find Maps/europe.zm1.
  EXPECT_EQ(ReadLines(dir / "MAPS\\EUROPE.ZM1", 80), (Lines{"1 2"}));
}

}  // namespace
