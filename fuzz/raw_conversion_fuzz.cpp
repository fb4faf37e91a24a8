// A raw map data file from memory, converted in all three forms: the reading
// loop hands its points to each form's storing of a point.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/Real6.h"
#include "common/TextInput.h"
#include "mapdata/MapFormat.h"
#include "mapdata/RawPointRecords.h"
#include "mapdata/RawPoints.h"
#include "mapdata/StoredReal6.h"

using common::Real6ToExtended;
using common::SetTextBuffer;
using common::TextInput;
using mapdata::FitsZm0;
using mapdata::FitsZm2;
using mapdata::FitsZm3;
using mapdata::kZm2RecordSize;
using mapdata::MakeZm0RawRecord;
using mapdata::MakeZm2RawRecord;
using mapdata::MakeZm3RawRecord;
using mapdata::RawPoint;
using mapdata::ReadRawPointsChecked;
using mapdata::StoredReal6;

namespace {

int raw_fd = -1;

// Each form's own storing of the point, the converter's writers' rule, and
// the quick range tests check uses must agree with it.
void ConvertPoint(const RawPoint& point) {
  unsigned char record[kZm2RecordSize];
  float single_latitude = 0;
  float single_longitude = 0;
  const bool zm3 = MakeZm3RawRecord(point, record, single_latitude, single_longitude);
  assert(zm3 == FitsZm3(point));
  StoredReal6 latitude;
  StoredReal6 longitude;
  const bool zm2 = MakeZm2RawRecord(point, record, latitude, longitude);
  assert(zm2 == FitsZm2(point));
  if (zm2) assert(Real6ToExtended(latitude.bytes) == latitude.value);
  bool stored = false;
  const bool zm0 = MakeZm0RawRecord(point, record, latitude, longitude, stored);
  assert(zm0 == FitsZm0(point));
  (void)zm3, (void)zm2, (void)zm0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The reader writes nothing to standard output; its warnings on standard
  // error are kept out of the log by -close_fd_mask=2, and the fuzzer's own
  // reports still reach it.
  raw_fd = memfd_create("raw", 0);
  if (raw_fd < 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (ftruncate(raw_fd, 0) != 0 || pwrite(raw_fd, data, size, 0) != static_cast<ssize_t>(size)) {
    std::abort();
  }
  lseek(raw_fd, 0, SEEK_SET);
  TextInput raw;
  raw.fd = raw_fd;
  raw.open = true;
  raw.owns_fd = false;
  raw.name = "FUZZ.ZM1";
  SetTextBuffer(raw, 64);  // small, so lines cross buffer refills
  ReadRawPointsChecked(raw, ConvertPoint);
  return 0;
}
