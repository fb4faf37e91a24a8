// tabulon: writes the Ln(Tan(x)) and Sin(x) tables that the map display
// program reads, as six-byte reals (TRIG2.BIN) or IEEE singles (TRIG3.BIN).

#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "common/Arguments.h"
#include "common/ByteOrder.h"
#include "common/Console.h"
#include "common/HelpVersion.h"
#include "common/IoError.h"
#include "common/Real6.h"
#include "common/RecordFile.h"
#include "common/Stops.h"
#include "common/StorageRounding.h"
#include "common/TrigTableFormat.h"
#include "mapdata/ExtendedMath.h"

namespace err = common::err;
using common::AnswerHelpOrVersion;
using common::ArgText;
using common::CheckIo;
using common::CloseRecordFile;
using common::CreateRecordFile;
using common::EndOutput;
using common::ErrorStop;
using common::Extended;
using common::ExtendedConstant;
using common::ExtendedFromDouble;
using common::ExtendedFromInt64;
using common::ExtendedToDouble;
using common::ExtendedToReal6;
using common::FlushConsole;
using common::InitArguments;
using common::InitProcess;
using common::IoResult;
using common::kTrigEntries;
using common::kTrigLastMercatorEntry;
using common::PutReal6;
using common::PutSingle;
using common::Real6;
using common::RecordFile;
using common::RoundToSingle;
using common::StopProgram;
using common::ToolDescription;
using common::WriteChar;
using common::WriteInt;
using common::WriteLineEnd;
using common::WriteRecord;
using common::WriteText;
using mapdata::LogExtended;
using mapdata::SinCosExtended;
using mapdata::SineCosine;

namespace {

// The banner and --version show it.
constexpr std::string_view kVersion = "1.1";

constexpr ToolDescription kTool = {
    "tabulon", kVersion,
    "Usage: tabulon [/2 | /3]\n"
    "Write the Ln(Tan(x)) table (the Mercator ordinate of each latitude from 0\n"
    "to 85 degrees, then the latitude itself up to 90) and the Sin(x) table (0\n"
    "to 90 degrees), 9001 entries each, one per hundredth of a degree, into\n"
    "TRIG2.BIN or TRIG3.BIN in the current directory.\n"
    "\n"
    "  /2, -2       write TRIG2.BIN: six-byte reals, 108012 bytes (default)\n"
    "  /3, -3       write TRIG3.BIN: IEEE singles, 72008 bytes\n"
    "      --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "Only the first argument is looked at. Any other first argument shows the\n"
    "original usage text and ends with exit status 1.\n"
    "\n"
    "Exit status: 0 done, 1 usage text shown, 2 the file cannot be created,\n"
    "3 the file cannot be written or closed, 255 interrupted; other values are\n"
    "the number of a failed console operation (\"Runtime error NNN\"), 101 when\n"
    "standard output is on a full disk.\n"
    "\n"
    "Full documentation: man tabulon\n"};

constexpr int kEntries = kTrigEntries;
constexpr int kLastEntry = kEntries - 1;
constexpr int kLastMercatorEntry = kTrigLastMercatorEntry;
constexpr int kProgressMask = 255;

// The argument constants are doubles; only the products and sums run in
// extended precision.
constexpr double kMercatorStart = 0.78539816339744830962;   // pi/4
constexpr double kMercatorStep = 8.7266462599716478846e-5;  // pi/36000, 0.005 degree
constexpr double kSineStep = 1.7453292519943295769e-4;      // pi/18000, 0.01 degree
constexpr Extended kHundredth = ExtendedConstant(0xA3D70A3D70A3D70A, -70);  // nearest to 0.01

// The run state.
struct RunState {
  int table_form = 2;
  std::string file_name;
  std::size_t element_size = 6;
  std::vector<unsigned char> table;  // one table at a time, 9001 elements
  RecordFile file;
} g;

// The exit codes: every way a run ends.
enum TabulonExit : int {
  kTabulonExitDone = 0,
  kTabulonExitUsage = 1,
  kTabulonExitCannotOpen = 2,
  kTabulonExitCannotWrite = 3
};

[[noreturn]] void ShowUsage() {
  WriteText("Usage: tabulon [/2 | /3] to produce TRIG2.BIN or TRIG3.BIN");
  WriteLineEnd();
  WriteText("       (6-byte reals or IEEE 4-byte reals)");
  WriteLineEnd();
  WriteText("       Default is /2.");
  WriteLineEnd();
  WriteText("       See ZEMLARO.DOC for details.");
  WriteLineEnd();
  StopProgram(kTabulonExitUsage);
}

[[noreturn]] void StopWithFileMessage(const char* text, TabulonExit code) {
  WriteText(text);
  WriteText(g.file_name);
  WriteLineEnd();
  StopProgram(code);
}

void ParseCommandLine() {
  const std::string arg = ArgText(1);
  if (!arg.empty()) {
    if (arg.size() != 2 || (arg[0] != '/' && arg[0] != '-') || (arg[1] != '2' && arg[1] != '3')) {
      ShowUsage();
    }
    g.table_form = arg[1] - '0';
  }
  g.file_name = g.table_form == 3 ? "TRIG3.BIN" : "TRIG2.BIN";
  g.element_size = g.table_form == 3 ? 4 : 6;
  g.table.assign(kEntries * g.element_size, 0);
}

void StoreElement(int i, Extended value) {
  unsigned char* element = g.table.data() + static_cast<std::size_t>(i) * g.element_size;
  if (g.table_form == 3) {
    PutSingle(element, RoundToSingle(value));
  } else {
    Real6 r{};
    ExtendedToReal6(value, r);  // every table value lies well inside the format
    PutReal6(element, r);
  }
}

// The banner is written out before the table file is touched, so a console
// that cannot take it (a full disk) ends the run with the I/O error stop and
// leaves an existing table as it was. Left in the buffer, its failure would
// surface only as the creation's I/O result, after the file was emptied.
void WriteBanner() {
  WriteText("TABULON ");
  WriteText(kVersion);
  WriteText("  --  trigonometric tables for Zemlaro");
  WriteLineEnd();
  FlushConsole();
  CheckIo();
}

// A console failure is stopped where it happens: pending, it would be taken
// for a failed table write by the next I/O result.
void WriteProgress(int i) {
  if ((i & kProgressMask) != 0) return;
  WriteInt(i, 0);
  WriteChar('\r', 0);
  EndOutput();
  CheckIo();
}

void StartStage(const char* title) {
  WriteText("          ");
  WriteText(title);
  WriteChar('\r', 0);
  EndOutput();
  CheckIo();
}

void EndStage() {
  WriteText("9000");
  WriteLineEnd();
  CheckIo();
}

void CalculateLnTan() {
  StartStage("Calculating Ln(Tan(x))");
  for (int i = 0; i <= kLastMercatorEntry; ++i) {
    // The angle passes through a double, as the table's argument did.
    const double x = ExtendedToDouble(ExtendedFromDouble(kMercatorStart) +
                                      ExtendedFromInt64(i) * ExtendedFromDouble(kMercatorStep));
    // The sine and cosine kernels and the correctly rounded logarithm of the
    // map conversion: the C library's differ between CPUs and versions.
    const SineCosine angle = SinCosExtended(ExtendedFromDouble(x));
    StoreElement(i, LogExtended(angle.sine / angle.cosine));
    WriteProgress(i);
  }
  // Above 85 degrees the table holds the latitude itself.
  for (int i = kLastMercatorEntry + 1; i <= kLastEntry; ++i) {
    StoreElement(i, kHundredth * ExtendedFromInt64(i));
  }
  EndStage();
}

void CalculateSin() {
  StartStage("Calculating Sin(x)");
  for (int i = 0; i <= kLastEntry; ++i) {
    const Extended angle = ExtendedFromInt64(i) * ExtendedFromDouble(kSineStep);
    StoreElement(i, SinCosExtended(angle).sine);
    WriteProgress(i);
  }
  EndStage();
}

[[noreturn]] void WriteTables(int argc, char** argv) {
  AnswerHelpOrVersion(argc, argv, kTool);
  InitProcess();
  InitArguments(argc, argv);
  ParseCommandLine();
  WriteBanner();

  CreateRecordFile(g.file, g.file_name, g.table.size());
  if (IoResult() != 0) StopWithFileMessage("Cannot open ", kTabulonExitCannotOpen);

  CalculateLnTan();
  WriteRecord(g.file, g.table.data());
  if (IoResult() != 0) StopWithFileMessage("Cannot write to ", kTabulonExitCannotWrite);

  CalculateSin();
  WriteRecord(g.file, g.table.data());
  CloseRecordFile(g.file);
  if (IoResult() != 0) StopWithFileMessage("Cannot write to ", kTabulonExitCannotWrite);

  WriteText("Done.");
  WriteLineEnd();
  StopProgram(kTabulonExitDone);
}

}  // namespace

int main(int argc, char** argv) {
  // Memory that cannot be had ends the run as the DOS runtime's heap
  // overflow did: pending output written, then runtime error 203.
  try {
    WriteTables(argc, argv);
  } catch (const std::bad_alloc&) {
    ErrorStop(err::kHeapOverflow);
  }
}
