/*
 * Turns one point already in its stored form into its ZM3 or ZM2 record. The derivation runs
 * first, then the pen flag, longitude, latitude, Mercator ordinate and x, y, z are written in that
 * order, each Put call returning the position after its field.
 */
#include "gridprep/PointRecords.h"

#include "common/ByteOrder.h"
#include "mapdata/PointDerivation.h"

bool MakeZm3PointRecord(float latitude, float longitude, bool starts_polyline,
                        unsigned char (&record)[kZm3RecordSize]) {
  SingleDerivation derived;
  // On failure nothing has been written into the record yet.
  if (!DeriveSinglePoint(latitude, longitude, derived)) return false;
  unsigned char* out = PutU8(record, starts_polyline ? 1 : 0);
  // Longitude comes before latitude, the reverse of the argument order. One flag byte and six
  // 4-byte singles make the 25 bytes.
  out = PutSingle(out, longitude);
  out = PutSingle(out, latitude);
  out = PutSingle(out, derived.mercator);
  out = PutSingle(out, derived.x);
  out = PutSingle(out, derived.y);
  PutSingle(out, derived.z);
  return true;
}

bool MakeZm2PointRecord(const Real6& latitude, const Real6& longitude, bool starts_polyline,
                        unsigned char (&record)[kZm2RecordSize]) {
  Real6Derivation derived;
  // The derivation works on extended copies, while the record keeps the six-byte originals
  // unchanged.
  if (!DeriveReal6Point(Real6ToExtended(latitude), Real6ToExtended(longitude), derived)) {
    return false;
  }
  unsigned char* out = PutU8(record, starts_polyline ? 1 : 0);
  out = PutReal6(out, longitude);
  out = PutReal6(out, latitude);
  out = PutReal6(out, derived.mercator);
  out = PutReal6(out, derived.x);
  out = PutReal6(out, derived.y);
  PutReal6(out, derived.z);
  return true;
}
