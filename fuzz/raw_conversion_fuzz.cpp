// A raw map data file from memory, converted in all three forms: the reading
// loop hands its points to each form's storage and derivation.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/Real6.h"
#include "common/TextInput.h"
#include "mapdata/PointDerivation.h"
#include "mapdata/RawPoints.h"
#include "mapdata/StoredReal6.h"

namespace {

int raw_fd = -1;

void ConvertPoint(const RawPoint& point) {
  // ZM3: singles.
  if (FitsSingle(point.latitude) && FitsSingle(point.longitude)) {
    SingleDerivation single;
    DeriveSinglePoint(static_cast<float>(point.latitude), static_cast<float>(point.longitude),
                      single);
  }
  // ZM2 and ZM0: six-byte reals.
  StoredReal6 latitude;
  StoredReal6 longitude;
  if (StoreReal6(point.latitude, latitude) && StoreReal6(point.longitude, longitude)) {
    Real6Derivation derived;
    DeriveReal6Point(latitude.value, longitude.value, derived);
    assert(Real6ToExtended(latitude.bytes) == latitude.value);
  }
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
