// picmake: builds a PIC slide show file for flikka from pictures, and takes
// the pictures of a PIC file out again.

#include <new>
#include <string>
#include <vector>

#include "common/CommandLine.h"
#include "common/HelpVersion.h"
#include "common/OutputFile.h"
#include "picmake/Build.h"
#include "picmake/Extract.h"
#include "picmake/Tool.h"

using common::FinishRun;
using common::kExitFailed;
using common::kExitOk;
using common::WriteOutputFile;

namespace {

int RunPicmake(int argc, char** argv) {
  Request request = ParseCommandLine(argc, argv);
  if (request.mode == Mode::kList) return ListPictures(request);
  if (request.mode == Mode::kExtract) return ExtractPictures(request);
  ExpandImages(request);
  RefuseToReplaceAnInput(request);
  std::vector<std::uint8_t> pic = BuildPicFile(request);
  std::string error;
  if (!WriteOutputFile(request.files[0], pic, "picmake", error)) {
    Fail(kExitFailed, request.files[0] + ": " + error);
  }
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  // Pictures are held whole; one beyond the memory ends the run with a
  // message, not an abort.
  try {
    FinishRun(kTool, RunPicmake(argc, argv));
  } catch (const std::bad_alloc&) {
    Fail(kExitFailed, "out of memory");
  }
}
