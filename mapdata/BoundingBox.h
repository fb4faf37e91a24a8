#pragma once

#include <cstdint>

#include "common/Real6.h"
#include "mapdata/StoredReal6.h"

namespace mapdata {

// The bounding box a map file's header holds, as the writer keeps it:
// minima start at 9000 degrees and maxima at -9000, and each test is strict,
// so a bound that no point passes keeps its starting value and an equal
// value never replaces the first holder (whose bytes, -0 against +0 in a
// ZM3 file, are the ones written). The readers recompute it the same way to
// check a header. A bound is any value with `<`: a single, a six-byte value
// with its extended value or its order key, a ZM0 field.
template <typename Bound>
struct BoundingBox {
  Bound min_lat, min_lon, max_lat, max_lon;
};

template <typename Bound>
constexpr BoundingBox<Bound> StartBox(const Bound& low_start, const Bound& high_start) {
  return {low_start, low_start, high_start, high_start};
}

// `Value` is the bound type, or a lighter view of a value that compares
// with it and can be assigned to it.
template <typename Bound, typename Value>
inline void TakeIntoBox(BoundingBox<Bound>& box, const Value& latitude, const Value& longitude) {
  if (latitude < box.min_lat) box.min_lat = latitude;
  if (box.max_lat < latitude) box.max_lat = latitude;
  if (longitude < box.min_lon) box.min_lon = longitude;
  if (box.max_lon < longitude) box.max_lon = longitude;
}

// Takes a box of later points into `box` as if they had come one by one:
// the later bounds are values of those points, and the strict tests keep
// the earliest of equal values.
template <typename Bound>
inline void MergeBoxes(BoundingBox<Bound>& box, const BoundingBox<Bound>& later) {
  if (later.min_lat < box.min_lat) box.min_lat = later.min_lat;
  if (box.max_lat < later.max_lat) box.max_lat = later.max_lat;
  if (later.min_lon < box.min_lon) box.min_lon = later.min_lon;
  if (box.max_lon < later.max_lon) box.max_lon = later.max_lon;
}

// ZM3: the singles themselves.
using Zm3Box = BoundingBox<float>;
inline constexpr Zm3Box kZm3BoxStart = StartBox(9000.0f, -9000.0f);

// ZM2 and ZM0 writers: the six-byte forms, compared by their values. The
// ZM0 box is kept on the unrounded six-byte values; rounding to hundredths
// is monotone, so the box of the stored fields is the same.
inline bool operator<(const StoredReal6& a, const StoredReal6& b) {
  return a.value < b.value;
}
using Real6Box = BoundingBox<StoredReal6>;
inline constexpr Real6Box kReal6BoxStart = StartBox(
    StoredReal6{{0x8E, 0x00, 0x00, 0x00, 0xA0, 0x0C}, common::ExtendedConstant(9000, 0)},
    StoredReal6{{0x8E, 0x00, 0x00, 0x00, 0xA0, 0x8C}, common::ExtendedConstant(9000, 0, true)});

// ZM0 readers: the stored fields in hundredths (without the polyline mark).
using Zm0FieldBox = BoundingBox<std::int32_t>;
inline constexpr Zm0FieldBox kZm0FieldBoxStart =
    StartBox(std::int32_t{900000}, std::int32_t{-900000});

}  // namespace mapdata
