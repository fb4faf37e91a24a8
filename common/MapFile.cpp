#include "common/MapFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "common/FileCalls.h"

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

bool AllZero(const unsigned char* bytes, std::size_t count) {
  return std::all_of(bytes, bytes + count, [](unsigned char b) { return b == 0; });
}

// The tables are recognised by their exact size and by three entries that
// any table generator gets right to many places: Ln(Tan(x)) holds 90 at the
// top, Sin(x) starts at 0 and ends at 1.
bool LooksLikeTrig(const InputFile& file, std::size_t element) {
  auto entry = [&](std::size_t table, std::size_t index, long double& value) {
    unsigned char bytes[6];
    if (!ReadAt(file, (table * kTrigEntries + index) * element, bytes, element)) return false;
    value = element == 4 ? static_cast<long double>(GetSingle(bytes))
                         : Real6ToExtended(GetReal6(bytes));
    return true;
  };
  long double top = 0, sin0 = 0, sin90 = 0;
  if (!entry(0, kTrigEntries - 1, top) || !entry(1, 0, sin0) ||
      !entry(1, kTrigEntries - 1, sin90)) {
    return false;
  }
  return std::fabs(top - 90) < 1e-3L && std::fabs(sin0) < 1e-6L && std::fabs(sin90 - 1) < 1e-6L;
}

bool Zm0HeaderPlausible(const unsigned char* head) {
  const std::int16_t min_lon = GetI16Le(head), min_lat = GetI16Le(head + 2);
  const std::int16_t max_lon = GetI16Le(head + 4), max_lat = GetI16Le(head + 6);
  return min_lon <= max_lon && min_lat <= max_lat && min_lat >= -kZm0LatitudeLimit &&
         max_lat <= kZm0LatitudeLimit && min_lon >= -kZm0LongitudeLimit &&
         max_lon <= kZm0LongitudeLimit;
}

// A ZM0 file has no signature, and a few lines of raw text can pass for
// its header ("1 2\n3 4\n" reads as a box). Without the name to say so, a
// file is taken for ZM0 only when it fits the form exactly: its header
// within the writer's limits and equal to the box of its points.
bool FitsZm0Exactly(const InputFile& file, const unsigned char* head) {
  if (!Zm0HeaderPlausible(head)) return false;
  MapHeader header;
  if (!ReadMapHeader(file, MapForm::kZm0, header) || !header.complete) return false;
  Zm0BoxTracker box;
  RecordStream stream;
  bool first = true;
  ForEachRecord(stream, file, kZm0RecordSize, 2, [&](const unsigned char* r) {
    box.Take(ReadZm0Latitude(GetI16Le(r + 2), header, first).hundredths, GetI16Le(r));
    first = false;
  });
  return stream.error == 0 && stream.trailing_bytes == 0 && box.min_lon == header.zm0_fields[0] &&
         box.min_lat == header.zm0_fields[1] && box.max_lon == header.zm0_fields[2] &&
         box.max_lat == header.zm0_fields[3];
}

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

std::size_t RecordSize(MapForm form) {
  switch (form) {
    case MapForm::kZm3:
      return kZm3RecordSize;
    case MapForm::kZm2:
      return kZm2RecordSize;
    case MapForm::kZm0:
      break;
  }
  return kZm0RecordSize;
}

std::size_t HeaderRecords(MapForm form) {
  return form == MapForm::kZm0 ? 2 : 1;
}

FileKind DetectFileKind(const InputFile& file, std::string& why) {
  const std::string extension = Extension(file.name);
  // Raw map text is text whatever it holds: a few short lines of it can
  // also be read as a tiny ZM0 file.
  if (extension == "ZM1") {
    why = "is raw map text (*.ZM1): zmtool export reads it, and gridprep converts it to a map file";
    return FileKind::kUnknown;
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
  // The writers always put zeros in the last two header slots, the
  // placeholder of a stopped run included.
  if (head[0] == kZm3HeaderFlag && have >= kZm3RecordSize && AllZero(head + 17, 8)) {
    return FileKind::kZm3;
  }
  if (head[0] == kZm2HeaderFlag && have >= kZm2RecordSize && AllZero(head + 25, 12)) {
    return FileKind::kZm2;
  }
  if (ReadPicSummary(file).valid) return FileKind::kPic;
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
  why = "is not a map file (ZM3, ZM2, ZM0), a table file (TRIG2.BIN, TRIG3.BIN) or a PIC file (" +
        std::to_string(file.size) + " bytes)";
  return FileKind::kUnknown;
}

bool ReadMapHeader(const InputFile& file, MapForm form, MapHeader& header) {
  header = MapHeader{};
  header.form = form;
  const std::size_t record = RecordSize(form);
  const std::size_t header_bytes = record * HeaderRecords(form);
  header.complete = file.size >= header_bytes;
  header.point_records = file.size >= header_bytes ? (file.size - header_bytes) / record : 0;
  if (!header.complete) return true;
  if (!ReadAt(file, 0, header.bytes, header_bytes)) return false;
  const unsigned char* b = header.bytes;
  switch (form) {
    case MapForm::kZm3:
      header.flag = b[0];
      header.min_lon = GetSingle(b + 1);
      header.min_lat = GetSingle(b + 5);
      header.max_lon = GetSingle(b + 9);
      header.max_lat = GetSingle(b + 13);
      break;
    case MapForm::kZm2:
      header.flag = b[0];
      header.min_lon = Real6ToExtended(GetReal6(b + 1));
      header.min_lat = Real6ToExtended(GetReal6(b + 7));
      header.max_lon = Real6ToExtended(GetReal6(b + 13));
      header.max_lat = Real6ToExtended(GetReal6(b + 19));
      break;
    case MapForm::kZm0:
      for (int i = 0; i < 4; ++i) header.zm0_fields[i] = GetI16Le(b + 2 * i);
      header.min_lon = header.zm0_fields[0] / 100.0L;
      header.min_lat = header.zm0_fields[1] / 100.0L;
      header.max_lon = header.zm0_fields[2] / 100.0L;
      header.max_lat = header.zm0_fields[3] / 100.0L;
      break;
  }
  return true;
}

Zm0Latitude ReadZm0Latitude(std::int16_t field, const MapHeader& header, bool first_point) {
  const Zm0Latitude continuation{false, field};
  const Zm0Latitude start{true, field - kZm0PolylineMark};
  if (field > kZm0LatitudeLimit) return start;
  if (start.hundredths < -32768) return continuation;
  const std::int32_t low = header.zm0_fields[1], high = header.zm0_fields[3];
  const bool fits_continuation = continuation.hundredths >= low && continuation.hundredths <= high;
  const bool fits_start = start.hundredths >= low && start.hundredths <= high;
  if (fits_continuation != fits_start) return fits_start ? start : continuation;
  const bool continuation_on_earth = std::abs(continuation.hundredths) <= 9000;
  const bool start_on_earth = std::abs(start.hundredths) <= 9000;
  if (continuation_on_earth != start_on_earth) return start_on_earth ? start : continuation;
  return first_point ? start : continuation;
}

void DecodeMapPoint(const unsigned char* r, const MapHeader& header, bool first_point,
                    MapPoint& point) {
  switch (header.form) {
    case MapForm::kZm3:
      point.flag = r[0];
      point.starts_polyline = r[0] == 1;
      point.longitude = GetSingle(r + 1);
      point.latitude = GetSingle(r + 5);
      point.has_derived = true;
      point.mercator = GetSingle(r + 9);
      point.x = GetSingle(r + 13);
      point.y = GetSingle(r + 17);
      point.z = GetSingle(r + 21);
      return;
    case MapForm::kZm2:
      point.flag = r[0];
      point.starts_polyline = r[0] == 1;
      point.longitude = Real6ToExtended(GetReal6(r + 1));
      point.latitude = Real6ToExtended(GetReal6(r + 7));
      point.has_derived = true;
      point.mercator = Real6ToExtended(GetReal6(r + 13));
      point.x = Real6ToExtended(GetReal6(r + 19));
      point.y = Real6ToExtended(GetReal6(r + 25));
      point.z = Real6ToExtended(GetReal6(r + 31));
      return;
    case MapForm::kZm0: {
      const Zm0Latitude latitude = ReadZm0Latitude(GetI16Le(r + 2), header, first_point);
      point.flag = 0;
      point.starts_polyline = latitude.starts_polyline;
      point.longitude = GetI16Le(r) / 100.0L;
      point.latitude = latitude.hundredths / 100.0L;
      point.has_derived = false;
      return;
    }
  }
}

PicSummary ReadPicSummary(const InputFile& file) {
  PicSummary summary;
  std::uint64_t offset = 0;
  while (offset < file.size) {
    unsigned char h[kPicHeaderSize];
    if (file.size - offset < kPicHeaderSize || !ReadAt(file, offset, h, kPicHeaderSize)) {
      summary.fault = "a picture header is cut short at byte " + std::to_string(offset);
      return summary;
    }
    const int version = h[0];
    const int driver = GetI16Le(h + 2), mode = GetI16Le(h + 4);
    const std::uint16_t image_size = GetU16Le(h + 6);
    const bool known_adapter = (driver == 1 && mode == 4) || (driver == 7 && mode == 0);
    if (version > 2 || !known_adapter || image_size < 4) {
      summary.fault = "no picture header at byte " + std::to_string(offset);
      return summary;
    }
    if (summary.pictures == 0) {
      summary.driver = driver;
      summary.mode = mode;
    } else if (driver != summary.driver || mode != summary.mode) {
      summary.mixed_adapters = true;
    }
    summary.max_version = std::max(summary.max_version, version);
    if (h[1] != 0) ++summary.draw_only;
    ++summary.pictures;
    summary.image_bytes += image_size;
    offset += kPicHeaderSize + image_size;
  }
  if (offset != file.size) {
    summary.fault = "the last image block is cut short";
    return summary;
  }
  summary.valid = summary.pictures > 0;
  return summary;
}
