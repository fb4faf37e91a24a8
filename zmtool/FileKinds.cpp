#include "zmtool/FileKinds.h"

#include <algorithm>
#include <cmath>

#include "common/ByteOrder.h"
#include "common/Real6.h"
#include "mapdata/MapDetection.h"
#include "zmtool/PicFiles.h"

using common::Extended;
using common::ExtendedFromDouble;
using common::ExtendedFromInt64;
using common::GetReal6;
using common::GetSingle;
using common::InputFile;
using common::kTrig2Size;
using common::kTrig3Size;
using common::kTrigEntries;
using common::Magnitude;
using common::ReadAt;
using common::Real6ToExtended;
using mapdata::FitsZm0Exactly;
using mapdata::HasWritersZm2Header;
using mapdata::HasWritersZm3Header;
using mapdata::kZm0RecordSize;
using mapdata::kZm2HeaderFlag;
using mapdata::kZm2RecordSize;
using mapdata::kZm3HeaderFlag;
using mapdata::kZm3RecordSize;
using mapdata::MapForm;

namespace {

std::string Extension(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return extension;
}

// The tables are recognised by their exact size and by three entries that
// any table generator gets right to many places: Ln(Tan(x)) holds 90 at the
// top, Sin(x) starts at 0 and ends at 1.
bool LooksLikeTrig(const InputFile& file, std::size_t element) {
  auto entry = [&](std::size_t table, std::size_t index, Extended& value) {
    unsigned char bytes[6];
    if (!ReadAt(file, (table * kTrigEntries + index) * element, bytes, element)) return false;
    value = element == 4 ? ExtendedFromDouble(GetSingle(bytes)) : Real6ToExtended(GetReal6(bytes));
    return true;
  };
  Extended top{}, sin0{}, sin90{};
  if (!entry(0, kTrigEntries - 1, top) || !entry(1, 0, sin0) ||
      !entry(1, kTrigEntries - 1, sin90)) {
    return false;
  }
  // The thresholds are the extended values nearest 10^-3 and 10^-6.
  const auto whole = [](std::int64_t n) { return ExtendedFromInt64(n); };
  const Extended thousandth = whole(1) / whole(1000), millionth = whole(1) / whole(1000000);
  return Magnitude(top - whole(90)) < thousandth && Magnitude(sin0) < millionth &&
         Magnitude(sin90 - whole(1)) < millionth;
}

// Raw map text by its content: text bytes (any above 127 too, for a
// byte-order mark or a place name) up to a Ctrl-Z, and a line whose first
// token begins like a number, after any byte-order mark, blanks and tabs.
// The reading takes every file, so this only keeps binary files and prose
// from being called raw text.
bool LooksLikeRawText(const InputFile& file) {
  constexpr std::size_t kLookedAt = 4096;
  unsigned char text[kLookedAt];
  const std::size_t have = static_cast<std::size_t>(std::min<std::uint64_t>(file.size, kLookedAt));
  if (have == 0 || !ReadAt(file, 0, text, have)) return false;
  bool number_line = false;
  bool line_start = true;
  for (std::size_t i = 0; i < have; ++i) {
    const unsigned char c = text[i];
    if (c == 26) break;  // Ctrl-Z ends the text
    if (c < 32 && c != '\t' && c != '\n' && c != '\r' && c != '\f') return false;
    if (c == 127) return false;
    if (c == '\n' || c == '\r') {
      line_start = true;
      continue;
    }
    if (!line_start) continue;
    if (c == ' ' || c == '\t' || c == 0xEF || c == 0xBB || c == 0xBF) continue;
    std::size_t j = i;
    if (text[j] == '-' || text[j] == '+') ++j;
    if (j < have && text[j] == '.') ++j;
    if (j < have && text[j] >= '0' && text[j] <= '9') number_line = true;
    line_start = false;
  }
  return number_line;
}

constexpr const char* kRawTextWhy =
    "is raw map text: zmtool info, check, plot, shape and export read it, and gridprep "
    "converts it to a map file (named *.ZM1)";

}  // namespace

const char* FileKindName(FileKind kind) {
  switch (kind) {
    case FileKind::kZm3:
      return "ZM3";
    case FileKind::kZm2:
      return "ZM2";
    case FileKind::kZm0:
      return "ZM0";
    case FileKind::kTrig3:
      return "TRIG3";
    case FileKind::kTrig2:
      return "TRIG2";
    case FileKind::kPic:
      return "PIC";
    case FileKind::kRawText:
      return "ZM1";
    case FileKind::kUnknown:
      break;
  }
  return "unknown";
}

bool IsMapKind(FileKind kind) {
  return kind == FileKind::kZm3 || kind == FileKind::kZm2 || kind == FileKind::kZm0;
}

MapForm MapFormOf(FileKind kind) {
  return kind == FileKind::kZm3   ? MapForm::kZm3
         : kind == FileKind::kZm2 ? MapForm::kZm2
                                  : MapForm::kZm0;
}

FileKind DetectFileKind(const InputFile& file, std::string& why) {
  const std::string extension = Extension(file.name);
  // Raw map text is text whatever it holds: a few short lines of it can
  // also be read as a tiny ZM0 file.
  if (extension == "ZM1") {
    why = kRawTextWhy;
    return FileKind::kRawText;
  }
  if (file.size == 0) {
    why = "is empty";
    return FileKind::kUnknown;
  }
  unsigned char head[kZm2RecordSize] = {};
  const std::size_t have =
      static_cast<std::size_t>(std::min<std::uint64_t>(file.size, sizeof head));
  if (!ReadAt(file, 0, head, have)) {
    why = "cannot be read";
    return FileKind::kUnknown;
  }
  if (file.size == kTrig3Size && LooksLikeTrig(file, 4)) return FileKind::kTrig3;
  if (file.size == kTrig2Size && LooksLikeTrig(file, 6)) return FileKind::kTrig2;
  if (HasWritersZm3Header(head, have)) return FileKind::kZm3;
  if (HasWritersZm2Header(head, have)) return FileKind::kZm2;
  if (IsPicFile(file)) return FileKind::kPic;
  if (file.size % kZm0RecordSize == 0 && file.size >= 2 * kZm0RecordSize &&
      (extension == "ZM0" || FitsZm0Exactly(file, head))) {
    return FileKind::kZm0;
  }
  // Files of other programs may hold something else in the zero slots;
  // the flag and a whole number of records still tell.
  if (head[0] == kZm3HeaderFlag && (file.size % kZm3RecordSize == 0 || extension == "ZM3")) {
    return FileKind::kZm3;
  }
  if (head[0] == kZm2HeaderFlag && (file.size % kZm2RecordSize == 0 || extension == "ZM2")) {
    return FileKind::kZm2;
  }
  if (extension == "ZM0") return FileKind::kZm0;
  if (LooksLikeRawText(file)) {
    why = kRawTextWhy;
    return FileKind::kRawText;
  }
  why = "is not a map file (ZM3, ZM2, ZM0), a table file (TRIG2.BIN, TRIG3.BIN) or a PIC file (" +
        std::to_string(file.size) + " bytes)";
  return FileKind::kUnknown;
}
