#pragma once

#include <cstdint>
#include <vector>

#include "mapdata/BoundingBox.h"
#include "mapdata/MapFormat.h"
#include "mapdata/RawPoints.h"

namespace mapdata {

// How a raw point is stored in each map form: its record (made by
// RawPointRecords) and its stored values taken into the header's box.
// False when the point cannot be stored (no such single or six-byte value,
// no Mercator ordinate, outside the ZM0 fields). The converter's writers
// and every other maker of map files go through these, so a point is
// stored one way only.
bool StoreRawPointZm3(const RawPoint& point, unsigned char* record, Zm3Box& box);
bool StoreRawPointZm2(const RawPoint& point, unsigned char* record, Real6Box& box);
// ZM0 takes the point into the box before its range test, as the DOS
// writer did; after a failure the box is never written.
bool StoreRawPointZm0(const RawPoint& point, unsigned char* record, Real6Box& box);

// A whole map file made in memory from raw points, the same bytes as the
// converter writes for the raw text those points were read from.
struct MapFileImage {
  MapForm form = MapForm::kZm2;
  std::vector<unsigned char> bytes;  // the header, then one record per point
  Zm3Box zm3_box = kZm3BoxStart;
  Real6Box real6_box = kReal6BoxStart;
};

// The placeholder header for the form.
void StartMapFileImage(MapFileImage& image, MapForm form);
// Appends the point's record; false (nothing appended) when it cannot be
// stored in the form.
bool AddRawPointToImage(MapFileImage& image, const RawPoint& point);
// Puts the final header in place of the placeholder.
void FinishMapFileImage(MapFileImage& image);

}  // namespace mapdata
