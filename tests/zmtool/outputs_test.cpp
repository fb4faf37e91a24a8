// Every file zmtool writes where the user names it goes through one writer:
// what the name is (a new name, a file, a link, a FIFO, a device, "-")
// decides how it is written, and no run, however it ends, leaves a
// temporary file behind or changes an input.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ZmtoolRun.h"

namespace fs = std::filesystem;

namespace {

// One command per way of writing: streamed through a buffer (dump, import),
// streamed by Cairo (plot), staged for GDAL in a folder (export).
struct OutputCommand {
  const char* why;
  std::vector<std::string> args;  // "OUT" is replaced by the output's name
  // Appended to the names of files written: import takes only names that
  // say what it writes.
  const char* extension = "";
};

const OutputCommand kCommands[] = {
    {"dump: raw text", {"dump", "A.ZM2", "-o", "OUT"}},
    {"dump: table", {"dump", "--text", "A.ZM2", "-o", "OUT"}},
    {"import: raw text", {"import", "shapes.csv", "-o", "OUT"}, ".ZM1"},
    {"plot: SVG by Cairo", {"plot", "A.ZM2", "--format", "svg", "-o", "OUT"}},
    {"export: GeoJSON staged for GDAL",
     {"export", "A.ZM2", "-f", "GeoJSON", "--layer", "maps", "-o", "OUT"}},
};

std::vector<std::string> WithOutput(const std::vector<std::string>& args, const std::string& out) {
  std::vector<std::string> result = args;
  for (std::string& arg : result) {
    if (arg == "OUT") arg = out;
  }
  return result;
}

class Outputs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    WriteFile(*dir_ / "A.ZM1", "45.5 10.25\r\n46 11\r\n\r\n-33.9 151.2\r\n-34 150\r\n");
    ASSERT_EQ(Gridprep(dir_->path(), 2, "A.ZM1").exit_code, 0);
    WriteFile(*dir_ / "shapes.csv", "id,WKT\n1,\"LINESTRING (1 2,3 4)\"\n");
  }
  static void TearDownTestSuite() { delete dir_; }

  // What the command writes to a plain new file: the reference.
  static std::string Reference(const OutputCommand& command, std::string name = "ref.out") {
    name += command.extension;
    const RunResult run = Zmtool(dir_->path(), WithOutput(command.args, name));
    EXPECT_EQ(run.exit_code, 0) << run.error;
    std::string bytes = ReadFile(*dir_ / name);
    fs::remove(*dir_ / name);
    return bytes;
  }

  static TempDir* dir_;
};

TempDir* Outputs::dir_ = nullptr;

// "-o -" is standard output for every kind of output, and no file named "-"
// is made.
TEST_F(Outputs, DashIsStandardOutput) {
  for (const OutputCommand& command : kCommands) {
    SCOPED_TRACE(command.why);
    const std::string reference = Reference(command);
    const RunResult run = Zmtool(dir_->path(), WithOutput(command.args, "-"));
    EXPECT_EQ(run.exit_code, 0) << run.error;
    EXPECT_EQ(run.output, reference);
    EXPECT_FALSE(fs::exists(*dir_ / "-"));
  }
  // GDAL's CSV writer makes a folder for a name without ".csv"; a stream
  // gets the one file.
  const OutputCommand csv = {"export: CSV", {"export", "A.ZM2", "-f", "CSV", "-o", "OUT"}};
  const RunResult run = Zmtool(dir_->path(), WithOutput(csv.args, "-"));
  EXPECT_EQ(run.exit_code, 0) << run.error;
  EXPECT_EQ(run.output, Reference(csv, "ref.csv"));
  // The binary pictures too; PDF carries its making time, so only its head.
  struct Picture {
    const char* format;
    std::string head;
  };
  for (const Picture& picture : {Picture{"png", "\x89PNG\r\n\x1a\n"}, Picture{"pdf", "%PDF-"}}) {
    const RunResult run =
        Zmtool(dir_->path(), {"plot", "A.ZM2", "--format", picture.format, "-o", "-"});
    EXPECT_EQ(run.exit_code, 0) << run.error;
    EXPECT_EQ(run.output.substr(0, picture.head.size()), picture.head) << picture.format;
  }
}

// Links are followed, modes kept, FIFOs and devices written into: never a
// regular file put in place of what the user named.
TEST_F(Outputs, WhatTheNameIsDecidesHowItIsWritten) {
  for (const OutputCommand& command : kCommands) {
    SCOPED_TRACE(command.why);
    const std::string reference = Reference(command);
    TempDir out;
    const std::string kept = std::string("kept.txt") + command.extension;
    const std::string link = std::string("link.txt") + command.extension;
    const auto run = [&](const fs::path& name) {
      const RunResult result = Zmtool(dir_->path(), WithOutput(command.args, name.string()));
      EXPECT_EQ(result.exit_code, 0) << result.error;
    };

    WriteFile(out / kept, "old");
    fs::permissions(out / kept,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    run(out / kept);
    EXPECT_EQ(ReadFile(out / kept), reference);
    EXPECT_EQ(fs::status(out / kept).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
        << "a replaced file keeps its mode (640)";

    fs::create_directory(out / "sub");
    WriteFile(out / "sub" / "target.txt", "old");
    fs::create_symlink("sub/target.txt", out / link);
    run(out / link);
    EXPECT_TRUE(fs::is_symlink(out / link));
    EXPECT_EQ(ReadFile(out / "sub" / "target.txt"), reference);

    ASSERT_EQ(mkfifo((out / "pipe").c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = ReadFile(out / "pipe"); });
    run(out / "pipe");
    reader.join();
    EXPECT_EQ(received, reference) << "the FIFO's reader gets the data";
    EXPECT_TRUE(fs::is_fifo(out / "pipe"));

    // Nothing is replaced here, so the system's own /dev/null will do.
    run("/dev/null");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    EXPECT_EQ(Listing(out.path()), (std::vector<std::string>{kept, link, "pipe", "sub"}))
        << "no temporary file left";
    EXPECT_EQ(Listing(out / "sub"), std::vector<std::string>{"target.txt"});
  }
}

// An output that is an input under another name (a hard link) is refused
// before anything is made; the message names both.
TEST_F(Outputs, AnInputIsNeverTheOutput) {
  TempDir dir;
  fs::copy_file(*dir_ / "A.ZM2", dir / "A.ZM2");
  fs::create_hard_link(dir / "A.ZM2", dir / "SAME.ZM2");
  WriteFile(dir / "shapes.csv", ReadFile(*dir_ / "shapes.csv"));
  fs::create_hard_link(dir / "shapes.csv", dir / "same.ZM1");
  const std::string map = ReadFile(dir / "A.ZM2");
  const std::vector<std::string> before = Listing(dir.path());
  for (const OutputCommand& command : kCommands) {
    SCOPED_TRACE(command.why);
    const std::string output = command.args[0] == "import" ? "same.ZM1" : "SAME.ZM2";
    const RunResult run = Zmtool(dir.path(), WithOutput(command.args, output));
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.error.find(output + ": is the same file as the input "), std::string::npos)
        << run.error;
    EXPECT_EQ(ReadFile(dir / "A.ZM2"), map);
    EXPECT_EQ(Listing(dir.path()), before);
  }
}

// Temporary names are short whatever the output's length: a name of 255
// characters, the most a directory takes, is written like any other.
TEST_F(Outputs, TheLongestNameIsWritten) {
  for (const OutputCommand& command : kCommands) {
    SCOPED_TRACE(command.why);
    TempDir out;
    const std::string extension = command.extension;
    const fs::path name = out / (std::string(255 - extension.size(), 'n') + extension);
    const RunResult run = Zmtool(dir_->path(), WithOutput(command.args, name.string()));
    EXPECT_EQ(run.exit_code, 0) << run.error;
    EXPECT_TRUE(fs::is_regular_file(name));
    EXPECT_EQ(Listing(out.path()).size(), 1u);
  }
}

// A format of several files cannot go to a stream: refused before anything
// is read or made.
TEST_F(Outputs, AShapefileDoesNotGoToStandardOutput) {
  const RunResult run =
      Zmtool(dir_->path(), {"export", "A.ZM2", "-f", "ESRI Shapefile", "-o", "-"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.error.find("ESRI Shapefile writes several files"), std::string::npos) << run.error;
  EXPECT_EQ(run.output, "");
}

// A raw input whose read fails used to end export through the converter's
// DOS stop ("Runtime error 162" on standard output, exit 162). Reading
// /proc/self/mem at offset 0 fails with EIO in any process.
TEST_F(Outputs, AFailedRawReadIsAnUnreadableFile) {
  TempDir dir;
  fs::create_symlink("/proc/self/mem", dir / "MEM.ZM1");
  for (const std::string output : {"x.geojson", "-"}) {
    const RunResult run = Zmtool(dir.path(), {"export", "MEM.ZM1", "-o", output, "-f", "GeoJSON"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.error, "zmtool: MEM.ZM1: cannot be read: Input/output error\n");
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"MEM.ZM1"});
  }
}

// SIGTERM while a long output is being written: the temporary file or folder
// goes, the old output stays, and the process still ends by the signal.
TEST_F(Outputs, ATerminatedRunLeavesNoTemporaryFile) {
  TempDir dir;
  // A large map: the small one's points repeated (dump and export take any
  // header box; the stored fields only need to be finite).
  const std::string small = ReadFile(*dir_ / "A.ZM2");
  std::string large = small;
  const std::string points = small.substr(37);
  large.reserve(small.size() + points.size() * 400000);
  for (int i = 0; i < 400000; ++i) large += points;
  WriteFile(dir / "BIG.ZM2", large);
  const std::vector<std::vector<std::string>> commands = {
      {"dump", "--text", "BIG.ZM2", "-o", "out.txt"},
      {"export", "BIG.ZM2", "-o", "out.gpkg"},
  };
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(args[0]);
    const std::string& output = args.back();
    WriteFile(dir / output, "old");
    test_support::Command command;
    command.program = ZMTOOL_BIN;
    command.args = args;
    command.directory = dir.path();
    const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(null_fd, 0);
    test_support::Process process(command, null_fd, null_fd, null_fd);
    bool seen = false;
    while (!seen && !process.HasEnded()) {
      for (const std::string& name : Listing(dir.path())) seen |= name.starts_with(".zmtool-");
      if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(seen) << "ended before its temporary file was seen";
    process.Signal(SIGTERM);
    const test_support::Ending ending = process.Wait();
    EXPECT_EQ(ending.signal, SIGTERM);
    EXPECT_EQ(ReadFile(dir / output), "old");
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"BIG.ZM2", output}));
    fs::remove(dir / output);
    close(null_fd);
  }
}

}  // namespace
