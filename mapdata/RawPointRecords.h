#pragma once

#include "mapdata/RawPoints.h"
#include "mapdata/StoredReal6.h"

namespace mapdata {

// A raw point as a record of each form, the way the converter stores it:
// the two values rounded to the form's storage, then the derived fields.
// False when the point cannot be stored in the form, which is the
// converter's range error: a value beyond the storage form's range, a
// point without a Mercator ordinate (ZM3, ZM2), or one beyond the 16-bit
// fields (ZM0). The stored values are left in `latitude` and `longitude`
// for the bounding box.
bool MakeZm3RawRecord(const RawPoint& point, unsigned char* record, float& latitude,
                      float& longitude);
bool MakeZm2RawRecord(const RawPoint& point, unsigned char* record, StoredReal6& latitude,
                      StoredReal6& longitude);
// ZM0 keeps six-byte values for its box; `stored` tells whether they were
// had at all, since the box takes them even when the fields cannot.
bool MakeZm0RawRecord(const RawPoint& point, unsigned char* record, StoredReal6& latitude,
                      StoredReal6& longitude, bool& stored);

// Whether the records above can be made, at a fraction of their cost:
// true exactly where they succeed. For a check of a whole file against
// the converter's range errors.
bool FitsZm3(const RawPoint& point);
bool FitsZm2(const RawPoint& point);
bool FitsZm0(const RawPoint& point);

}  // namespace mapdata
