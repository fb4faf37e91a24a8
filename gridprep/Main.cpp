// gridprep: converts raw map data files (ZM1 text) into the binary map data
// forms ZM3, ZM2 and ZM0, one named file or every file named in a list.

#include <sys/stat.h>

#include <cstddef>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "common/Arguments.h"
#include "common/Console.h"
#include "common/FileNames.h"
#include "common/HelpVersion.h"
#include "common/IoError.h"
#include "common/Stops.h"
#include "common/Strings.h"
#include "common/TextInput.h"
#include "gridprep/RouteReport.h"
#include "gridprep/Stops.h"
#include "gridprep/Writers.h"
#include "mapdata/ListNames.h"
#include "mapdata/OutputName.h"

namespace err = common::err;
using common::AnswerHelpOrVersion;
using common::ArgCount;
using common::ArgText;
using common::AtEnd;
using common::CheckIo;
using common::CloseText;
using common::EndOutput;
using common::ErrorStop;
using common::InitArguments;
using common::InitProcess;
using common::IoResult;
using common::kMaxStringLength;
using common::OpenTextInput;
using common::ReadTextInto;
using common::ResolveFileName;
using common::SetTextBuffer;
using common::ShortString;
using common::SkipLine;
using common::StopProgram;
using common::TextInput;
using common::ToolDescription;
using common::ToUpperText;
using common::WriteChar;
using common::WriteInt;
using common::WriteLineEnd;
using common::WriteText;
using mapdata::CleanRawName;
using mapdata::CutToBaseName;
using mapdata::OutputFileName;

namespace {

// The banner and --version show it.
constexpr std::string_view kVersion = "1.2";

constexpr ToolDescription kTool = {
    "gridprep", kVersion,
    "Usage: gridprep [/0 | /2 | /3] FILE.ZM1\n"
    "  or:  gridprep [/0 | /2 | /3] FILE.LST\n"
    "Convert a raw map data file (FILE.ZM1: text, one point per line, latitude\n"
    "then longitude in degrees), or every raw map data file named in the list\n"
    "file FILE.LST (one name per line), into a binary map data file beside it.\n"
    "\n"
    "  /2, -2       write .ZM2 files: six-byte reals, 37 bytes a point (default)\n"
    "  /3, -3       write .ZM3 files: IEEE singles, 25 bytes a point\n"
    "  /0, -0       write .ZM0 files: hundredths of a degree, 4 bytes a point\n"
    "  ?            show the original usage text and exit with status 1\n"
    "      --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "Names are matched without regard to case, and \\ separates directories\n"
    "like /. Names in a list file are relative to the current directory; a\n"
    "line END ends the list. Output files are named after the raw file, with\n"
    "the extension of the form, in its directory.\n"
    "\n"
    "Exit status: 0 done, 1 usage text shown, 2 command-line fault, 3 list file\n"
    "not opened, 4 raw file not opened, 5 a point out of range for the form,\n"
    "255 interrupted; other values are the number of a failed file or console\n"
    "operation (\"Runtime error NNN\").\n"
    "\n"
    "Full documentation: man gridprep\n"};

enum class OutputForm { kZm0 = 0, kZm2 = 2, kZm3 = 3 };

// Large raw files are read in few system calls through one big buffer.
constexpr std::size_t kRawBufferSize = 63500;

// The run state.
struct RunState {
  std::optional<OutputForm> output_form;  // empty until a switch is seen
  ShortString command_name;               // the file name argument, upper-cased
  bool single_file = true;                // extension ZM1; false for LST
  TextInput list_file;
  // The current raw file's name; after cleaning its path and base name. The
  // exact text END ends the batch loop.
  ShortString raw_name;
  TextInput raw_file;
} g;

void WriteLine(std::string_view text) {
  WriteText(text);
  WriteLineEnd();
  CheckIo();
}

[[noreturn]] void ShowUsage() {
  WriteLine("");
  WriteLine("Usage:  convert  [/0 | /2 | /3]  <filename>");
  WriteLine("        where /2 is the default.");
  WriteLine("");
  WriteLine("<filename> must have either extension LST or ZM1.");
  WriteLine("If it is ZM1, the file with this name will be processed;");
  WriteLine("if it is LST, it is assumed to be a text file containing the names of");
  WriteLine(".ZM1 raw data files, complete with path, one per line.");
  WriteLine("");
  WriteLine("/3 yields large data files for fast 80x87 Zemlaro execution;");
  WriteLine("/2 yields large data files for fast non-80x87 Zemlaro execution;");
  WriteLine("/0 yields very compact data files with slower Zemlaro execution.");
  StopProgram(kGridprepExitUsage);
}

bool IsSwitch(std::string_view arg) {
  return arg.size() == 2 && (arg[0] == '-' || arg[0] == '/');
}

// A second switch is refused before its letter is looked at, so /3 /x
// conflicts while /x /3 is unrecognized.
void TakeSwitch(const std::string& arg) {
  if (g.output_form)
    StopWithMessage(kGridprepExitCommandLine, "Conflicting switches on command line");
  switch (arg[1]) {
    case '3':
      g.output_form = OutputForm::kZm3;
      break;
    case '2':
      g.output_form = OutputForm::kZm2;
      break;
    case '0':
      g.output_form = OutputForm::kZm0;
      break;
    default:
      StopWithMessage(kGridprepExitCommandLine, "Unrecognized command line switch \"" + arg + "\"");
  }
}

// The text after the last "." of the name, or the whole name.
std::string_view NameExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

void ParseCommandLine() {
  if (ArgCount() == 0) ShowUsage();
  for (int i = 1; i <= ArgCount(); ++i) {
    const std::string arg = ArgText(i);
    if (!arg.empty() && arg[0] == '?') ShowUsage();
    if (IsSwitch(arg)) {
      TakeSwitch(arg);
    } else {
      if (!g.command_name.Empty()) {
        StopWithMessage(kGridprepExitCommandLine, "Multiple file names not supported");
      }
      g.command_name.Assign(arg);
    }
  }
  if (!g.output_form) g.output_form = OutputForm::kZm2;
  if (g.command_name.Empty()) StopWithMessage(kGridprepExitCommandLine, "File name missing");
  g.command_name.Assign(ToUpperText(g.command_name.View()));

  const std::string_view extension = NameExtension(g.command_name.View());
  if (extension == "ZM1") {
    g.single_file = true;
    g.raw_name.Assign(g.command_name.View());
  } else if (extension == "LST") {
    g.single_file = false;
    OpenTextInput(g.list_file, g.command_name.View());
    if (IoResult() != 0) {
      StopWithMessage(kGridprepExitListFile, "Cannot open list file " + g.command_name.Text());
    }
    g.raw_name.Assign("");
  } else {
    StopWithMessage(kGridprepExitCommandLine, "Illegal file name extension");
  }
}

void WriteHeading() {
  if (g.single_file) {
    WriteText("        Converting ");
    WriteText(g.raw_name.View());
  } else {
    WriteText("Converting files in ");
    WriteText(g.command_name.View());
  }
  WriteText(" to .ZM");
  WriteInt(static_cast<int>(*g.output_form), 1);
  WriteText(" format");
  // The single file's line stays open: the progress counter is written over
  // its start, and the batch loop ends it.
  if (g.single_file) {
    WriteChar('\r');
    EndOutput();
  } else {
    WriteLineEnd();
  }
  CheckIo();
}

void WriteProcessingLine() {
  WriteText("        Processing ");
  WriteText(g.raw_name.View());
  WriteChar('\r');
  EndOutput();
  CheckIo();
}

std::string_view OutputExtension() {
  switch (*g.output_form) {
    case OutputForm::kZm3:
      return ".ZM3";
    case OutputForm::kZm2:
      return ".ZM2";
    case OutputForm::kZm0:
      return ".ZM0";
  }
  return "";
}

bool IsOpenFile(const struct stat& output, const TextInput& input) {
  struct stat info {};
  return input.open && fstat(input.fd, &info) == 0 && info.st_dev == output.st_dev &&
         info.st_ino == output.st_ino;
}

// Creating the output would destroy a file being read when both names lead
// to one file: a link, or a name cut short by the 255 characters a name can
// hold. The run stops before the output is created.
void RefuseOutputOverInput(const ShortString& raw_file_name) {
  const std::string output_name = OutputFileName(g.raw_name.View(), OutputExtension());
  struct stat output {};
  if (stat(ResolveFileName(output_name).c_str(), &output) != 0) return;
  std::string input_name;
  if (IsOpenFile(output, g.raw_file)) {
    input_name = raw_file_name.Text();
  } else if (!g.single_file && IsOpenFile(output, g.list_file)) {
    input_name = g.command_name.Text();
  } else {
    return;
  }
  StopWithMessage(kGridprepExitMapFile,
                  "Output file " + output_name + " is the input file " + input_name);
}

void ConvertRawFile() {
  CutToBaseName(g.raw_name);
  ShortString file_name(g.raw_name.View(), kMaxStringLength);
  file_name.Append(".ZM1");
  OpenTextInput(g.raw_file, file_name.View());
  if (IoResult() != 0)
    StopWithMessage(kGridprepExitMapFile, "Cannot open map file " + file_name.Text());
  SetTextBuffer(g.raw_file, kRawBufferSize);
  CheckIo();
  RefuseOutputOverInput(file_name);
  switch (*g.output_form) {
    case OutputForm::kZm3:
      WriteZm3File(g.raw_name.View(), g.raw_file);
      break;
    case OutputForm::kZm2:
      WriteZm2File(g.raw_name.View(), g.raw_file);
      break;
    case OutputForm::kZm0:
      WriteZm0File(g.raw_name.View(), g.raw_file);
      break;
  }
  CloseText(g.raw_file);
  CheckIo();
}

bool ListAtEnd() {
  const bool at_end = AtEnd(g.list_file);
  CheckIo();
  return at_end;
}

// One pass per name: the single file, or each list line up to the last line
// or a line that is exactly END. A name that merely begins with END (ENDING,
// END.ZM1) is echoed and passed over.
void RunBatchLoop() {
  while (!(g.raw_name == "END")) {
    if (!g.single_file) {
      ReadTextInto(g.list_file, g.raw_name);
      SkipLine(g.list_file);
      CheckIo();
    }
    CleanRawName(g.raw_name);
    if (!g.single_file) WriteProcessingLine();
    if (!g.raw_name.View().starts_with("END")) ConvertRawFile();
    if (g.single_file || ListAtEnd()) g.raw_name.Assign("END");
    WriteLineEnd();
    CheckIo();
  }
}

void WriteBanner() {
  WriteText("GRIDPREP ");
  WriteText(kVersion);
  WriteLine(" - preprocess Zemlaro raw data files");
}

[[noreturn]] void ConvertFiles(int argc, char** argv) {
  AnswerHelpOrVersion(argc, argv, kTool);
  InitProcess();
  InitArguments(argc, argv);
  WriteBanner();
  ParseCommandLine();
  WriteHeading();
  RunBatchLoop();
  if (!g.single_file) {
    CloseText(g.list_file);
    CheckIo();
  }
  ReportDerivationRoutes();
  StopProgram(kGridprepExitDone);
}

}  // namespace

int main(int argc, char** argv) {
  // Memory that cannot be had ends the run as the DOS runtime's heap
  // overflow did: pending output written, then runtime error 203.
  try {
    ConvertFiles(argc, argv);
  } catch (const std::bad_alloc&) {
    ErrorStop(err::kHeapOverflow);
  }
}
