#pragma once

#include "common/Real6.h"

namespace mapdata {

// The six-byte form of a point's coordinate, as the ZM2 and ZM0 writers
// keep it.

// A six-byte value together with its exact extended value, so that
// comparisons and products need not unpack the bytes again.
struct StoredReal6 {
  common::Real6 bytes{};
  common::Extended value{};
};

// False for magnitudes that have no six-byte form.
inline bool StoreReal6(common::Extended x, StoredReal6& out) {
  if (!common::ExtendedToReal6(x, out.bytes)) return false;
  out.value = common::Real6ToExtended(out.bytes);
  return true;
}

}  // namespace mapdata
