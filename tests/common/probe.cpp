// A small program that drives the common library's stops, console and record
// files the way the tools do, so tests can look at exit codes and bytes.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/Arguments.h"
#include "common/Console.h"
#include "common/RecordFile.h"
#include "common/Stops.h"

using common::ArgText;
using common::CheckIo;
using common::CloseRecordFile;
using common::CreateRecordFile;
using common::EndOutput;
using common::ErrorStop;
using common::InitArguments;
using common::InitProcess;
using common::IoResult;
using common::kRecordBufferSize;
using common::RecordFile;
using common::SeekRecord;
using common::StopProgram;
using common::WriteChar;
using common::WriteInt;
using common::WriteLineEnd;
using common::WriteReal;
using common::WriteRecord;
using common::WriteText;

namespace {

RecordFile output;

void WriteNumberedRecords(const std::string& name, int count, int size) {
  CreateRecordFile(output, name, static_cast<std::size_t>(size));
  CheckIo();
  std::vector<unsigned char> record(static_cast<std::size_t>(size));
  for (int i = 0; i < count; ++i) {
    std::memset(record.data(), i & 0xFF, record.size());
    WriteRecord(output, record.data());
    CheckIo();
  }
}

}  // namespace

int main(int argc, char** argv) {
  InitProcess();
  InitArguments(argc, argv);
  const std::string command = ArgText(1);
  if (command == "error") {
    WriteText("partial");
    ErrorStop(std::atoi(ArgText(2).c_str()));
  }
  if (command == "console") {
    WriteText("ab", 4);
    WriteChar('c', 0);
    WriteInt(-5, 3);
    WriteLineEnd();
    for (int i = 0; i < 100; ++i) {
      WriteInt(i * 256, 0);
      WriteChar('\r', 0);
      EndOutput();
    }
    WriteReal(-90.0L, 15, 5);
    WriteLineEnd();
    StopProgram(0);
  }
  if (command == "statement") {
    WriteText("A");
    EndOutput();
    (void)!write(STDERR_FILENO, "ready\n", 6);
    char c;
    (void)!read(STDIN_FILENO, &c, 1);
    WriteText("B");
    WriteLineEnd();
    StopProgram(0);
  }
  if (command == "records") {
    // Records left in the buffer are written out by the stop itself.
    const int size = std::atoi(ArgText(4).c_str());
    WriteNumberedRecords(ArgText(2), std::atoi(ArgText(3).c_str()), size);
    const std::vector<unsigned char> header(static_cast<std::size_t>(size), 0xFE);
    SeekRecord(output, 0);
    WriteRecord(output, header.data());
    SeekRecord(output, static_cast<std::uint64_t>(std::atoi(ArgText(3).c_str())));
    WriteRecord(output, header.data());
    StopProgram(std::atoi(ArgText(5).c_str()));
  }
  if (command == "straddle") {
    // Records whose byte j in record i is i * 131 + j, so a record written a
    // few bytes off shows; then, with records still in the buffer, a seek
    // back over-writes record `back` with 0xFE and one more record of 0xFD
    // goes at the end.
    const std::size_t size = static_cast<std::size_t>(std::atoi(ArgText(3).c_str()));
    const int count = std::atoi(ArgText(4).c_str());
    CreateRecordFile(output, ArgText(2), size);
    std::vector<unsigned char> record(size);
    for (int i = 0; i < count; ++i) {
      for (std::size_t j = 0; j < size; ++j) record[j] = static_cast<unsigned char>(i * 131 + j);
      WriteRecord(output, record.data());
    }
    std::fill(record.begin(), record.end(), 0xFE);
    SeekRecord(output, static_cast<std::uint64_t>(std::atoi(ArgText(5).c_str())));
    WriteRecord(output, record.data());
    std::fill(record.begin(), record.end(), 0xFD);
    SeekRecord(output, static_cast<std::uint64_t>(count));
    WriteRecord(output, record.data());
    CheckIo();
    StopProgram(0);
  }
  if (command == "interrupt") {
    WriteNumberedRecords(ArgText(2), 10, 25);
    std::raise(SIGINT);
    WriteText("not reached");
    StopProgram(0);
  }
  if (command == "close-result") {
    WriteNumberedRecords(ArgText(2), 3, 4);
    CloseRecordFile(output);
    WriteInt(IoResult(), 0);
    WriteLineEnd();
    CloseRecordFile(output);
    WriteInt(IoResult(), 0);
    WriteLineEnd();
    StopProgram(0);
  }
  if (command == "big-record") {
    // A record as large as the buffer bypasses it: the failure shows at once.
    CreateRecordFile(output, ArgText(2), kRecordBufferSize);
    std::vector<unsigned char> record(kRecordBufferSize, 1);
    WriteRecord(output, record.data());
    WriteInt(IoResult(), 0);
    WriteLineEnd();
    StopProgram(0);
  }
  if (command == "create") {
    CreateRecordFile(output, ArgText(2), 1);
    WriteInt(IoResult(), 0);
    WriteLineEnd();
    StopProgram(0);
  }
  return 99;
}
