/*
 * Checks a list file (*.LST) by reading it line by line the way gridprep's batch loop does. Each
 * line is cleaned first. END ends the check, and any other name beginning with END is reported as
 * passed over. Every other name is cut to its base name and given .ZM1, then resolved and opened.
 * A name that cannot be opened is a finding, and the lines after it are marked as never converted.
 * A file that opens is checked as raw text, and counts as unsound when that check fails. Findings
 * go to standard output as they are found, with the summary line last.
 */
#include "zmtool/ListCheck.h"

#include <cstring>
#include <string_view>

#include "common/FileNames.h"
#include "common/IoError.h"
#include "common/Strings.h"
#include "common/TextInput.h"
#include "mapdata/ListNames.h"
#include "zmtool/Tool.h"

using common::AtEnd;
using common::CloseInputFile;
using common::CloseText;
using common::InputFile;
using common::IoResult;
using common::kMaxStringLength;
using common::OpenInputFile;
using common::OpenTextInput;
using common::PendingIoError;
using common::ReadTextInto;
using common::ResolveFileName;
using common::ShortString;
using common::SkipLine;
using common::TextInput;
using common::ToUpperText;
using mapdata::CleanRawName;
using mapdata::CutToBaseName;

namespace {

// findings counts the lines reported through Finding, and unsound_files counts the raw files whose
// own check failed. CheckListFile succeeds only when both are zero.
struct ListCheck {
  std::string name;
  RawForms forms;
  std::uint64_t lines = 0, raw_files = 0, findings = 0, unsound_files = 0;
  bool stopped = false;  // a line before this one stops gridprep's batch
};

void Finding(ListCheck& list, std::uint64_t line, const std::string& text) {
  ++list.findings;
  PutText(stdout, list.name + ": line " + std::to_string(line) + ": " + text + "\n");
}

// What gridprep does with a name it cannot open: it stops the batch there.
void RefuseUnopenable(ListCheck& list, std::uint64_t line, const std::string& what,
                      const std::string& file_name) {
  // Only the first refusal names the lines after it as lost. It sets stopped, so every later
  // refusal leaves that clause out.
  Finding(list, line,
          what + ": gridprep stops with \"Cannot open map file " + file_name + "\" (exit code 4)" +
              (list.stopped ? "" : " and converts none of the lines after it"));
  list.stopped = true;
}

// One cleaned list name that does not begin with END: the raw file it
// names, as gridprep opens it.
void CheckListedFile(ListCheck& list, std::uint64_t line, ShortString& raw_name) {
  // Emptiness is taken before the cut, so that a blank line is named as a blank line and not as
  // the file ".ZM1".
  const bool empty = raw_name.Empty();
  CutToBaseName(raw_name);
  // The name is held within kMaxStringLength and then given the raw extension; for example, COAST
  // becomes COAST.ZM1 before it is resolved.
  ShortString file_name(raw_name.View(), kMaxStringLength);
  file_name.Append(".ZM1");
  const std::string path = ResolveFileName(file_name.View());
  OpenedFile opened;
  InputFile probe;
  std::string error;
  // The probe only tests whether gridprep could open the file, and it is closed at once. The check
  // itself opens the file again through OpenAndDetect.
  if (!OpenInputFile(probe, path, error)) {
    RefuseUnopenable(
        list, line,
        empty ? std::string("an empty name (a blank line)") : file_name.Text() + ": " + error,
        file_name.Text());
    return;
  }
  CloseInputFile(probe);
  ++list.raw_files;
  // A file that opened for the probe but cannot be detected as raw text counts as unsound, the
  // same as one whose raw-text check fails.
  if (!OpenAndDetect(path, opened, RawTextInput::kTaken) || !CheckRawText(opened, list.forms))
    ++list.unsound_files;
}

}  // namespace

// The extension is what follows the last dot, and only when that dot comes after the last slash;
// case is ignored. For example, maps/A.lst is a list name, while dir.lst/x and X. are not.
bool IsListName(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  return ToUpperText(std::string_view(name).substr(dot + 1)) == "LST";
}

bool CheckListFile(const std::string& name, const RawForms& forms) {
  ListCheck list{name, forms};
  TextInput file;
  OpenTextInput(file, name);
  // The open is judged by IoResult, not by a return value.
  if (IoResult() != 0) {
    Complain(name + ": cannot be opened");
    return false;
  }
  // gridprep's batch loop: a line, cleaned; a name beginning with END is
  // passed over, END itself ends the list, as does the end of the file.
  ShortString raw_name;
  for (bool more = true; more;) {
    ReadTextInto(file, raw_name);
    SkipLine(file);
    // A read error ends the loop without counting the line. It is reported after the file is
    // closed.
    if (PendingIoError() != 0) break;
    ++list.lines;
    CleanRawName(raw_name);
    if (raw_name == "END") break;
    if (raw_name.View().starts_with("END")) {
      Finding(list, list.lines,
              raw_name.Text() + " begins with END: gridprep passes it over without converting it");
    } else {
      CheckListedFile(list, list.lines, raw_name);
    }
    // The loop stops at the end of the file, so a last line that is not END is still checked.
    more = !AtEnd(file);
  }
  const int read_errno = file.read_errno;
  CloseText(file);
  if (IoResult() != 0) {
    Complain(name + ": cannot be read" +
             (read_errno != 0 ? ": " + std::string(std::strerror(read_errno)) : ""));
    return false;
  }
  // The verdict is "sound" only with no finding and no unsound file. For example, with 2 findings
  // and 1 unsound file it reads "2 findings, 1 raw file with findings".
  std::string verdict = list.findings == 0 && list.unsound_files == 0 ? "sound" : "";
  if (list.findings != 0) verdict = Counted(list.findings, "finding", "findings");
  if (list.unsound_files != 0) {
    verdict += (verdict.empty() ? "" : ", ") +
               Counted(list.unsound_files, "raw file", "raw files") + " with findings";
  }
  PutText(stdout, name + ": list file, " + Counted(list.lines, "line", "lines") + " read, " +
                      Counted(list.raw_files, "raw file", "raw files") + ": " + verdict + "\n");
  // The return value agrees with the verdict: false exactly when the verdict is not "sound".
  return list.findings == 0 && list.unsound_files == 0;
}
