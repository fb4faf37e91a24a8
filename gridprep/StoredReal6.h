#pragma once

#include "common/Real6.h"

// The six-byte forms of a point's coordinates and the bounding box over
// them, as the ZM2 and ZM0 writers keep them.

// A six-byte value together with its exact extended value, so that
// comparisons and products need not unpack the bytes again.
struct StoredReal6 {
  Real6 bytes{};
  long double value = 0;
};

// False for magnitudes that have no six-byte form.
inline bool StoreReal6(long double x, StoredReal6& out) {
  if (!ExtendedToReal6(x, out.bytes)) return false;
  out.value = Real6ToExtended(out.bytes);
  return true;
}

// The starting bounds of a bounding box, 9000.0 and -9000.0.
inline constexpr StoredReal6 kBoxStartLow = {{0x8E, 0x00, 0x00, 0x00, 0xA0, 0x0C}, 9000.0L};
inline constexpr StoredReal6 kBoxStartHigh = {{0x8E, 0x00, 0x00, 0x00, 0xA0, 0x8C}, -9000.0L};

// The bounding box of the six-byte forms. Strict tests: a value equal to a
// bound leaves it; a bound that moves takes the point's own bytes.
struct Real6Box {
  StoredReal6 min_lat = kBoxStartLow, min_lon = kBoxStartLow;
  StoredReal6 max_lat = kBoxStartHigh, max_lon = kBoxStartHigh;
};

inline void TakeIntoBox(Real6Box& box, const StoredReal6& latitude, const StoredReal6& longitude) {
  if (latitude.value < box.min_lat.value) box.min_lat = latitude;
  if (latitude.value > box.max_lat.value) box.max_lat = latitude;
  if (longitude.value < box.min_lon.value) box.min_lon = longitude;
  if (longitude.value > box.max_lon.value) box.max_lon = longitude;
}

// Takes a box of later points into `box` as if they had come one by one:
// the later bounds are values of those points, and the strict tests keep
// the earliest of equal values.
inline void MergeBoxes(Real6Box& box, const Real6Box& later) {
  if (later.min_lat.value < box.min_lat.value) box.min_lat = later.min_lat;
  if (later.max_lat.value > box.max_lat.value) box.max_lat = later.max_lat;
  if (later.min_lon.value < box.min_lon.value) box.min_lon = later.min_lon;
  if (later.max_lon.value > box.max_lon.value) box.max_lon = later.max_lon;
}
