// Taking pictures out of a PIC file: --list and --extract.

#include "picmake/Extract.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/CommandLine.h"
#include "common/HelpVersion.h"
#include "common/OutputFile.h"
#include "common/Progress.h"
#include "pic/BitmapEncoders.h"
#include "pic/Phosphor.h"
#include "pic/PixelScale.h"
#include "picmake/ImageReader.h"
#include "picmake/PicReader.h"

using common::EndProgress;
using common::FailStandardOutput;
using common::kExitFailed;
using common::kExitOk;
using common::kExitUsage;
using common::LinkHandling;
using common::StartProgress;
using common::StepProgress;
using common::WriteAndCloseStandardOutput;
using common::WriteOutputFile;
using pic::Bitmap;
using pic::EncodePalettePng;
using pic::EncodePbm;
using pic::EncodePng;
using pic::kColourSetting;
using pic::kUnlitColour;
using pic::LitColour;
using pic::MonitorView;
using pic::PackBitmap;
using pic::Phosphor;
using pic::ReadColourSetting;
using pic::Rgb;
using pic::UnpackBitmap;

namespace {

// Numbers start at 1 and are zero-padded to at least three digits, or to the digit count of the
// total. For example, index 4 of 12 gives "005.png", and index 9 of 1500 gives "0010.png".
std::string ImageName(std::size_t index, std::size_t count, bool pbm) {
  std::string number = std::to_string(index + 1);
  std::size_t digits = std::max<std::size_t>(3, std::to_string(count).size());
  return std::string(digits - number.size(), '0') + number + (pbm ? ".pbm" : ".png");
}

// The whole file is read, up to kMaxPicBytes, before it is parsed. Any read failure ends the
// program through Fail, with the path in the message.
PicContents ReadPicFile(const std::string& path) {
  std::vector<std::uint8_t> pic;
  std::string error;
  if (!ReadInputFile(path, kMaxPicBytes, false, pic, error)) Fail(kExitFailed, path + ": " + error);
  return ReadPicContents(pic);
}

// Each picture gets one line, naming it the way ImageName does, so the listing matches the files
// --extract writes with the same pbm choice.
std::string PictureLines(const PicContents& contents, bool pbm) {
  std::string lines;
  std::size_t count = contents.pictures.size();
  for (std::size_t i = 0; i < count; ++i)
    lines += PictureOptions(contents.pictures[i], ImageName(i, count, pbm)) + "\n";
  return lines;
}

// Notes go to standard error, with pictures numbered from 1 as in the file names.
void ReportNotes(const std::string& path, const PicContents& contents) {
  for (std::size_t i = 0; i < contents.pictures.size(); ++i) {
    for (const std::string& note : RebuildNotes(contents.pictures[i])) {
      std::fprintf(stderr, "picmake: %s: picture %zu: %s\n", path.c_str(), i + 1, note.c_str());
    }
  }
}

}  // namespace

// The listing is written and standard output closed before notes and damage are reported. A
// damaged file therefore still lists the pictures that could be read, and then exits with
// kExitFailed.
int ListPictures(const Request& request) {
  const std::string& path = request.files[0];
  PicContents contents = ReadPicFile(path);
  const int error = WriteAndCloseStandardOutput(PictureLines(contents, request.pbm));
  if (error != 0) FailStandardOutput(kTool, error);
  ReportNotes(path, contents);
  if (!contents.damage.empty()) Fail(kExitFailed, path + ": " + contents.damage);
  return kExitOk;
}

namespace {

// The names --extract writes in OUTDIR, in the order it writes them.
std::vector<std::string> ExtractNames(const PicContents& contents, const Request& request) {
  // pictures.txt is added last and only without --monitor. ExtractPictures relies on names[i]
  // belonging to picture i and on names.back() being the list.
  std::vector<std::string> names;
  const std::size_t count = contents.pictures.size();
  for (std::size_t i = 0; i < count; ++i) names.push_back(ImageName(i, count, request.pbm));
  if (!request.monitor) names.push_back("pictures.txt");
  return names;
}

// A picture as the monitor showed it: square pixels, lit ones in the
// phosphor's colour.
bool EncodeMonitorPng(const StoredPicture& picture, Phosphor colour,
                      std::vector<std::uint8_t>& bytes, std::string& error) {
  // The stored bitmap is unpacked, passed through MonitorView for the picture's adapter, and
  // packed again before palette encoding.
  const Bitmap view = PackBitmap(MonitorView(*picture.adapter, UnpackBitmap(picture.image)));
  const Rgb lit = LitColour(colour);
  return EncodePalettePng(view, {kUnlitColour.r, kUnlitColour.g, kUnlitColour.b},
                          {lit.r, lit.g, lit.b}, bytes, error);
}

// Every name is checked before any is written, so a refusal writes nothing:
// SHOW.PIC itself (under any name, a hard link say) is never replaced, nor
// is anything but a file or link; files and links of those names are
// replaced only with --force.
void CheckExtractNames(const Request& request, const std::vector<std::string>& names) {
  // The input is checked with stat, which follows links, and each output with lstat, so an output
  // name that is a link is judged as the link itself.
  const std::string& path = request.files[0];
  const std::string& folder = request.files[1];
  struct stat input {};
  if (stat(path.c_str(), &input) != 0) Fail(kExitFailed, path + ": " + std::strerror(errno));
  std::vector<std::string> taken;
  for (const std::string& name : names) {
    const std::string full = folder + "/" + name;
    struct stat info {};
    if (lstat(full.c_str(), &info) != 0) {
      if (errno == ENOENT) continue;
      Fail(kExitFailed, full + ": " + std::strerror(errno));
    }
    // The same device and inode mean the same file, which catches a hard link or another path to
    // the input.
    if (info.st_dev == input.st_dev && info.st_ino == input.st_ino) {
      Fail(kExitUsage, full + ": is the input " + path + ", which --extract never replaces");
    }
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
      Fail(kExitFailed, full + ": is there and not a file, so nothing is written");
    }
    taken.push_back(full);
  }
  // With no existing names, or with --force, writing goes ahead. Otherwise only the first name is
  // given in the message.
  if (taken.empty() || request.force) return;
  // For example, three existing names give "<first> and 2 more are there".
  const std::string more = taken.size() == 1
                               ? " is there"
                               : " and " + std::to_string(taken.size() - 1) + " more are there";
  Fail(kExitFailed, taken[0] + more + "; nothing is written (--force replaces them)");
}

void WriteExtractedFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  std::string error;
  if (!WriteOutputFile(name, bytes, "picmake", error, LinkHandling::kReplace))
    Fail(kExitFailed, name + ": " + error);
}

}  // namespace

int ExtractPictures(const Request& request) {
  const std::string& path = request.files[0];
  const std::string& folder = request.files[1];
  // The same setting, and the same message, as the slide show's.
  Phosphor colour = Phosphor::kWhite;
  std::string error;
  // The colour setting is read only for --monitor, and before the PIC file, so a bad setting fails
  // before any reading or writing.
  if (request.monitor && !ReadColourSetting(std::getenv(kColourSetting), colour, error)) {
    Fail(kExitUsage, error);
  }
  PicContents contents = ReadPicFile(path);
  // An existing folder is reused. Its contents are judged by CheckExtractNames, which needs the
  // folder to exist first.
  if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
    Fail(kExitFailed, folder + ": " + std::strerror(errno));
  }
  const std::vector<std::string> names = ExtractNames(contents, request);
  // Every check runs before progress starts or any file is written.
  CheckExtractNames(request, names);
  StartProgress("picmake: extracting to " + folder, "pictures", contents.pictures.size());
  for (std::size_t i = 0; i < contents.pictures.size(); ++i) {
    StepProgress(i);
    const Bitmap& image = contents.pictures[i].image;
    std::vector<std::uint8_t> bytes;
    // With pbm set, EncodePbm is used even under --monitor.
    if (request.pbm) {
      bytes = EncodePbm(image);
    } else if (!(request.monitor ? EncodeMonitorPng(contents.pictures[i], colour, bytes, error)
                                 : EncodePng(image, bytes, error))) {
      Fail(kExitFailed, path + ": picture " + std::to_string(i + 1) + ": " + error);
    }
    WriteExtractedFile(folder + "/" + names[i], bytes);
  }
  EndProgress();
  // The picture list is written after all the pictures, under the last name from ExtractNames.
  if (!request.monitor) {
    std::string list = PictureLines(contents, request.pbm);
    WriteExtractedFile(folder + "/" + names.back(),
                       std::vector<std::uint8_t>(list.begin(), list.end()));
  }
  // Notes and damage are reported only after every file has been written, so damage makes the exit
  // fail without undoing the extraction.
  ReportNotes(path, contents);
  if (!contents.damage.empty()) Fail(kExitFailed, path + ": " + contents.damage);
  return kExitOk;
}
