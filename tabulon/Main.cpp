// tabulon: writes the Ln(Tan(x)) and Sin(x) tables that the map display
// program reads, as six-byte reals (TRIG2.BIN) or IEEE singles (TRIG3.BIN).

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/Arguments.h"
#include "common/Console.h"
#include "common/Real6.h"
#include "common/RecordFile.h"
#include "common/Stops.h"

namespace {

constexpr int kLastEntry = 9000;
constexpr int kLastMercatorEntry = 8500;
constexpr int kEntries = kLastEntry + 1;
constexpr int kProgressMask = 255;

enum ExitCode : int { kSuccess = 0, kUsage = 1, kCannotOpen = 2, kCannotWrite = 3 };

// The argument constants are doubles; only the products and sums run in
// extended precision.
constexpr double kMercatorStart = 0.78539816339744830962;   // pi/4
constexpr double kMercatorStep = 8.7266462599716478846e-5;  // pi/36000, 0.005 degree
constexpr double kSineStep = 1.7453292519943295769e-4;      // pi/18000, 0.01 degree
constexpr long double kHundredth = 0.01L;

struct {
  int table_form = 2;
  std::string file_name;
  std::size_t element_size = 6;
  std::vector<unsigned char> table;  // one table at a time, 9001 elements
  RecordFile file;
} Run;

[[noreturn]] void ShowUsage() {
  WriteText("Usage: tabulon [/2 | /3] to produce TRIG2.BIN or TRIG3.BIN");
  WriteLineEnd();
  WriteText("       (6-byte reals or IEEE 4-byte reals)");
  WriteLineEnd();
  WriteText("       Default is /2.");
  WriteLineEnd();
  WriteText("       See ZEMLARO.DOC for details.");
  WriteLineEnd();
  StopProgram(kUsage);
}

void ParseCommandLine() {
  const std::string arg = ArgText(1);
  if (!arg.empty()) {
    if (arg.size() != 2 || (arg[0] != '/' && arg[0] != '-') || (arg[1] != '2' && arg[1] != '3')) {
      ShowUsage();
    }
    Run.table_form = arg[1] - '0';
  }
  Run.file_name = Run.table_form == 3 ? "TRIG3.BIN" : "TRIG2.BIN";
  Run.element_size = Run.table_form == 3 ? 4 : 6;
  Run.table.assign(kEntries * Run.element_size, 0);
}

[[noreturn]] void StopWithFileMessage(const char* text, int code) {
  WriteText(text);
  WriteText(Run.file_name);
  WriteLineEnd();
  StopProgram(code);
}

void StoreElement(int i, long double value) {
  unsigned char* element = Run.table.data() + static_cast<std::size_t>(i) * Run.element_size;
  if (Run.table_form == 3) {
    const float single = static_cast<float>(value);
    std::memcpy(element, &single, 4);  // x86-64 is little-endian, as the file is
  } else {
    Real6 r{};
    ExtendedToReal6(value, r);  // every table value lies well inside the format
    std::memcpy(element, r.data(), 6);
  }
}

void WriteProgress(int i) {
  if ((i & kProgressMask) != 0) return;
  WriteInt(i, 0);
  WriteChar('\r', 0);
  EndOutput();
}

void StartStage(const char* title) {
  WriteText("          ");
  WriteText(title);
  WriteChar('\r', 0);
  EndOutput();
}

void EndStage() {
  WriteText("9000");
  WriteLineEnd();
}

void CalculateLnTan() {
  StartStage("Calculating Ln(Tan(x))");
  for (int i = 0; i <= kLastMercatorEntry; ++i) {
    // The angle passes through a double, as the table's argument did.
    const double x = static_cast<double>(static_cast<long double>(kMercatorStart) +
                                         static_cast<long double>(i) * kMercatorStep);
    const long double angle = x;
    StoreElement(i, std::log(std::sin(angle) / std::cos(angle)));
    WriteProgress(i);
  }
  // Above 85 degrees the table holds the latitude itself.
  for (int i = kLastMercatorEntry + 1; i <= kLastEntry; ++i) {
    StoreElement(i, kHundredth * static_cast<long double>(i));
  }
  EndStage();
}

void CalculateSin() {
  StartStage("Calculating Sin(x)");
  for (int i = 0; i <= kLastEntry; ++i) {
    StoreElement(i, std::sin(static_cast<long double>(i) * kSineStep));
    WriteProgress(i);
  }
  EndStage();
}

}  // namespace

int main(int argc, char** argv) {
  InitProcess();
  InitArguments(argc, argv);
  ParseCommandLine();
  WriteText("TABULON 1.1  --  trigonometric tables for Zemlaro");
  WriteLineEnd();

  CreateRecordFile(Run.file, Run.file_name, Run.table.size());
  if (IoResult() != 0) StopWithFileMessage("Cannot open ", kCannotOpen);

  CalculateLnTan();
  WriteRecord(Run.file, Run.table.data());
  if (IoResult() != 0) StopWithFileMessage("Cannot write to ", kCannotWrite);

  CalculateSin();
  WriteRecord(Run.file, Run.table.data());
  CloseRecordFile(Run.file);
  if (IoResult() != 0) StopWithFileMessage("Cannot write to ", kCannotWrite);

  WriteText("Done.");
  WriteLineEnd();
  StopProgram(kSuccess);
}
