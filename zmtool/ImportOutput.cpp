/*
 * Maps output names and --form values to an ImportForm, and writes imported polylines either as
 * raw text or as a map file image built in memory. An ImportWriter is opened, fed polylines
 * through AddPolyline, then either committed or abandoned. Raw text is handed to the output in
 * pieces as it grows, while map file bytes collect in image_ and are written only by Commit. Both
 * forms format each point as the same "latitude longitude" line, so a map file stores what parsing
 * that line yields.
 */
#include "zmtool/ImportOutput.h"

#include "common/PathParts.h"
#include "mapdata/RawPoints.h"
#include "zmtool/DoubleText.h"
#include "zmtool/Tool.h"

using common::AbandonOutput;
using common::FindOutputKind;
using common::LeadingDot;
using common::LowerExtension;
using common::OutputKind;
using common::WriteOutput;
using mapdata::AddRawPointToImage;
using mapdata::FinishMapFileImage;
using mapdata::MapForm;
using mapdata::RawPoint;
using mapdata::SplitRawLine;
using mapdata::StartMapFileImage;

namespace {

// Sets form only on a match and leaves it unchanged otherwise; expects a lowercase extension with
// no dot.
bool FormOfExtension(const std::string& extension, ImportForm& form) {
  if (extension == "zm1") form = ImportForm::kRawText;
  if (extension == "zm3") form = ImportForm::kZm3;
  if (extension == "zm2") form = ImportForm::kZm2;
  if (extension == "zm0") form = ImportForm::kZm0;
  return extension == "zm1" || extension == "zm3" || extension == "zm2" || extension == "zm0";
}

// kRawText falls through to kZm0, but Open calls this only for map-file forms.
MapForm MapFormOf(ImportForm form) {
  return form == ImportForm::kZm3   ? MapForm::kZm3
         : form == ImportForm::kZm2 ? MapForm::kZm2
                                    : MapForm::kZm0;
}

// Raw text is handed to the output in pieces of about this size.
constexpr std::size_t kTextPiece = 1 << 16;

}  // namespace

// The extension is tested first, so "out.zm3" wins even if it is a stream. After that, form is set
// to raw text before the other tests, so it holds kRawText even when false is returned, e.g. for
// "out.txt".
bool FormOfOutputName(const std::string& name, ImportForm& form) {
  if (FormOfExtension(LowerExtension(name, LeadingDot::kNoExtension), form)) return true;
  form = ImportForm::kRawText;
  if (name == "-") return true;
  OutputKind kind = OutputKind::kFile;
  std::string error;
  return FindOutputKind(name, kind, error) && kind == OutputKind::kStream;
}

bool ParseFormName(const std::string& text, ImportForm& form) {
  std::string lower;
  // Lowercases ASCII letters only, so "Zm3" becomes "zm3"; other bytes pass unchanged.
  for (char c : text) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return FormOfExtension(lower, form);
}

const char* FormExtension(ImportForm form) {
  switch (form) {
    case ImportForm::kRawText:
      return ".ZM1";
    case ImportForm::kZm3:
      return ".ZM3";
    case ImportForm::kZm2:
      return ".ZM2";
    // kZm0 and any value outside the enum reach the return after the switch.
    case ImportForm::kZm0:
      break;
  }
  return ".ZM0";
}

void ImportWriter::Open(const std::string& name, ImportForm form) {
  name_ = name;
  form_ = form;
  // The image is started before the output is opened, so Open leaves both ready for AddPolyline.
  if (form_ != ImportForm::kRawText) StartMapFileImage(image_, MapFormOf(form_));
  OpenToolOutput(out_, name_);
}

bool ImportWriter::AddPolyline(const double* longitudes, const double* latitudes, std::size_t count,
                               std::string& error) {
  const bool raw = form_ == ImportForm::kRawText;
  // The first line is a polyline start by itself; later starts follow an
  // empty line. Never two: the converter reads the line after an empty one
  // as a point, whatever it holds.
  if (raw && polylines_ > 0) text_ += "\r\n";
  for (std::size_t i = 0; i < count; ++i) {
    // line_ is a buffer reused for every point, with latitude written first.
    line_ = DoubleText(latitudes[i]);
    line_ += ' ';
    line_ += DoubleText(longitudes[i]);
    if (raw) {
      text_ += line_;
      text_ += "\r\n";
      // Flushes once the pending text reaches 65536 bytes, so memory stays bounded whatever the
      // input size.
      if (text_.size() >= kTextPiece) {
        WriteOutput(out_, text_);
        text_.clear();
      }
      continue;
    }
    RawPoint point;
    point.starts_polyline = i == 0;
    // Numbers run across all polylines and start at 1; only the map-file path advances them.
    point.point_number = ++points_;
    // The point is parsed back from its text line, so the stored value is exactly what reading the
    // raw text would give.
    SplitRawLine(line_, point);
    if (!AddRawPointToImage(image_, point)) {
      // Skipping the first character drops the dot, so kZm3 reads "ZM3" in the message.
      error = "point " + std::to_string(point.point_number) + " (\"" + line_ +
              "\") cannot be stored in a " + std::string(FormExtension(form_) + 1) +
              " file (the converter refuses it too)";
      return false;
    }
  }
  // Counts only polylines written in full; it drives the empty separator line before the next one.
  ++polylines_;
  return true;
}

void ImportWriter::Commit() {
  if (form_ == ImportForm::kRawText) {
    WriteOutput(out_, text_);
    text_.clear();
  } else {
    // The image is finished before its bytes are taken, so the bytes written are the complete
    // file.
    FinishMapFileImage(image_);
    WriteOutput(out_, image_.bytes.data(), image_.bytes.size());
  }
  CommitToolOutput(out_, name_);
}

void ImportWriter::Abandon() {
  AbandonOutput(out_);
}
