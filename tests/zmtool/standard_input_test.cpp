// "-" names standard input: told by its content (raw text or a map file)
// like a named file, and read to the same outputs, so zmtool's subcommands
// and other programs chain in pipelines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZmtoolRun.h"

namespace {

const char kRawText[] =
    "64.1 -21.9\r\n64.2 -21.8\r\n64.15 -21.7\r\n\r\n65.0 -18.0\r\n65.1 -18.2\r\n";

const char kTrack[] =
    "<?xml version=\"1.0\"?>\n"
    "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
    "<trk><name>walk</name><trkseg>\n"
    "<trkpt lat=\"64.1\" lon=\"-21.9\"/><trkpt lat=\"64.2\" lon=\"-21.8\"/>\n"
    "<trkpt lat=\"64.15\" lon=\"-21.7\"/><trkpt lat=\"64.3\" lon=\"-21.75\"/>\n"
    "</trkseg></trk></gpx>\n";

RunResult ZmtoolWithInput(const TempDir& dir, const std::vector<std::string>& args,
                          const std::string& input) {
  test_support::Command command;
  command.program = ZMTOOL_BIN;
  command.args = args;
  command.directory = dir.path();
  command.input = input;
  return test_support::Run(command);
}

// Every reading subcommand gives from standard input what it gives from
// the file, the name aside ("standard input" where the file's name stood).
TEST(StandardInput, ReadsAsTheNamedFileDoes) {
  TempDir dir;
  WriteFile(dir / "A.ZM1", kRawText);
  ASSERT_EQ(Gridprep(dir.path(), 2, "A.ZM1").exit_code, 0);
  ASSERT_EQ(Gridprep(dir.path(), 0, "A.ZM1").exit_code, 0);
  struct Case {
    std::vector<std::string> args;  // "IN" stands for the input, "OUT" for an output
    const char* file;
    bool output_file;
  };
  const Case cases[] = {
      {{"info", "IN"}, "A.ZM1", false},
      {{"info", "--json", "IN"}, "A.ZM2", false},
      {{"check", "IN"}, "A.ZM0", false},
      {{"check", "IN"}, "A.ZM1", false},
      {{"shape", "IN", "-o", "OUT.ZM3"}, "A.ZM1", true},
      {{"shape", "IN", "--clip", "-21.85,60,-17,70", "-o", "OUT"}, "A.ZM2", true},
      {{"plot", "IN", "-o", "OUT.svg"}, "A.ZM0", true},
      {{"export", "IN", "-o", "OUT.geojson", "--layer", "a"}, "A.ZM1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.file);
    const auto with = [&](const std::string& in, const std::string& out) {
      std::vector<std::string> args;
      for (const std::string& a : c.args) {
        if (a == "IN") {
          args.push_back(in);
        } else if (a.rfind("OUT", 0) == 0) {
          args.push_back(out + a.substr(3));
        } else {
          args.push_back(a);
        }
      }
      return args;
    };
    const RunResult named = Zmtool(dir.path(), with(c.file, "named"));
    const RunResult piped = ZmtoolWithInput(dir, with("-", "piped"), ReadFile(dir / c.file));
    EXPECT_EQ(piped.exit_code, named.exit_code) << piped.error;
    std::string expected = named.output;
    for (std::size_t at; (at = expected.find(c.file)) != std::string::npos;)
      expected.replace(at, std::string(c.file).size(), "standard input");
    EXPECT_EQ(piped.output, expected);
    if (!c.output_file) continue;
    std::string suffix;
    for (const std::string& a : c.args) {
      if (a.rfind("OUT", 0) == 0) suffix = a.substr(3);
    }
    std::string made = ReadFile(dir / ("piped" + suffix));
    std::string want = ReadFile(dir / ("named" + suffix));
    // The export's source attribute names the input.
    for (std::size_t at; (at = want.find(c.file)) != std::string::npos;)
      want.replace(at, std::string(c.file).size(), "standard input");
    EXPECT_EQ(made, want);
  }
}

// GIS data to a map file in one pipeline: import writes raw text to
// standard output and shape reads it from standard input.
TEST(StandardInput, ImportPipesIntoShape) {
  TempDir dir;
  WriteFile(dir / "a.gpx", kTrack);
  test_support::Command pipeline;
  pipeline.program = "/bin/sh";
  pipeline.args = {"-c", std::string("set -e; '") + ZMTOOL_BIN + "' import a.gpx -o - | '" +
                             ZMTOOL_BIN + "' shape - -o W.ZM3"};
  pipeline.directory = dir.path();
  const RunResult piped = test_support::Run(pipeline);
  ASSERT_EQ(piped.exit_code, 0) << piped.error;
  ASSERT_EQ(Zmtool(dir.path(), {"import", "a.gpx", "-o", "A.ZM1"}).exit_code, 0);
  ASSERT_EQ(Gridprep(dir.path(), 3, "A.ZM1").exit_code, 0);
  EXPECT_EQ(ReadFile(dir / "W.ZM3"), ReadFile(dir / "A.ZM3"));
}

}  // namespace
