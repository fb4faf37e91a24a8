#pragma once

#include "common/MapFile.h"
#include "common/Real6.h"

// The point record the writers produce for a latitude and longitude already
// in the stored form: pen flag, the two values, and the derived fields as
// the derivation gives them. False when the point has no Mercator ordinate
// (the writers stop there instead of writing a record).
bool MakeZm3PointRecord(float latitude, float longitude, bool starts_polyline,
                        unsigned char (&record)[kZm3RecordSize]);
bool MakeZm2PointRecord(const Real6& latitude, const Real6& longitude, bool starts_polyline,
                        unsigned char (&record)[kZm2RecordSize]);
