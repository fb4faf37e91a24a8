// Any bytes as a map, table or PIC file: recognising the kind, reading the
// header and every record, decoding the points and walking the PIC chain
// must neither crash nor read out of bounds. Every stored latitude and
// longitude must come back from the text dump writes for it.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/NumberSyntax.h"
#include "common/RecordStream.h"
#include "mapdata/RecordDecoding.h"
#include "zmtool/DecimalText.h"
#include "zmtool/FileKinds.h"
#include "zmtool/PicFiles.h"

using common::ExtendedToReal6;
using common::GetReal6;
using common::GetSingle;
using common::InputFile;
using common::ParsedReal;
using common::ParseReal;
using common::ReadRecordBlock;
using common::Real6;
using common::RecordStream;
using common::StartRecordStream;
using mapdata::DecodeMapPoint;
using mapdata::HeaderRecords;
using mapdata::MapForm;
using mapdata::MapHeader;
using mapdata::MapPoint;
using mapdata::ReadMapHeader;
using mapdata::RecordSize;

namespace {

void ExpectSingleText(float value) {
  if (value != value || value - value != 0) return;  // NaN and infinities have no text
  const std::string text = SingleText(value);
  const ParsedReal parsed = ParseReal(text);
  if (parsed.error_position != 0 || std::bit_cast<std::uint32_t>(static_cast<float>(
                                        parsed.value)) != std::bit_cast<std::uint32_t>(value)) {
    std::abort();
  }
}

void ExpectReal6Text(const unsigned char* bytes) {
  const Real6 value = GetReal6(bytes);
  if (value[0] == 0) return;  // every zero is written back as zero bytes
  Real6 back{};
  if (!ExtendedToReal6(ParseReal(Real6Text(value)).value, back) || back != value) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int fd = memfd_create("map", 0);
  if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
  if (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  InputFile file;
  file.fd = fd;
  file.size = size;
  // The name settles what the content leaves open; try both ways.
  file.name = size % 2 == 0 ? "FUZZ.ZM0" : "FUZZ.BIN";
  std::string why;
  const FileKind kind = DetectFileKind(file, why);
  ReadPicSummary(file);
  if (!IsMapKind(kind)) return 0;
  MapHeader header;
  if (!ReadMapHeader(file, MapFormOf(kind), header) || !header.complete) return 0;
  RecordStream stream;
  StartRecordStream(stream, file, RecordSize(header.form), HeaderRecords(header.form));
  const unsigned char* r = nullptr;
  bool first = true;
  for (std::size_t n; (n = ReadRecordBlock(stream, r)) != 0;) {
    for (std::size_t i = 0; i < n; ++i, r += RecordSize(header.form)) {
      MapPoint point;
      DecodeMapPoint(r, header, first, point);
      first = false;
      if (header.form == MapForm::kZm3) {
        ExpectSingleText(GetSingle(r + 1));
        ExpectSingleText(GetSingle(r + 5));
      } else if (header.form == MapForm::kZm2) {
        ExpectReal6Text(r + 1);
        ExpectReal6Text(r + 7);
      }
    }
  }
  return 0;
}
