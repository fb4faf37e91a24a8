/*
 * Turns a raw point into a record of each form and tests whether it would fit. Each maker first
 * rounds both values to the storage form and fails before the record is touched if either cannot
 * be had, then hands them to the form's point-record encoder. The Fits tests repeat the rounding
 * but replace the encoding with the Mercator ordinate check, or, for ZM0, make a throwaway record.
 */
#include "mapdata/RawPointRecords.h"

#include "mapdata/DerivationSteps.h"
#include "mapdata/PointDerivation.h"
#include "mapdata/RecordEncoding.h"

using common::ExtendedToFloat;

namespace mapdata {

bool MakeZm3RawRecord(const RawPoint& point, unsigned char* record, float& latitude,
                      float& longitude) {
  // The text went to extended first; it reaches single only here, so a
  // decimal near a tie between two singles rounds twice.
  if (!FitsSingle(point.latitude) || !FitsSingle(point.longitude)) return false;
  latitude = ExtendedToFloat(point.latitude);
  longitude = ExtendedToFloat(point.longitude);
  return MakeZm3PointRecord(latitude, longitude, point.starts_polyline, record);
}

bool MakeZm2RawRecord(const RawPoint& point, unsigned char* record, StoredReal6& latitude,
                      StoredReal6& longitude) {
  // The && chain stops at the first failure, so the longitude is not stored when the latitude
  // fails.
  return StoreReal6(point.latitude, latitude) && StoreReal6(point.longitude, longitude) &&
         MakeZm2PointRecord(latitude, longitude, point.starts_polyline, record);
}

bool MakeZm0RawRecord(const RawPoint& point, unsigned char* record, StoredReal6& latitude,
                      StoredReal6& longitude, bool& stored) {
  stored = StoreReal6(point.latitude, latitude) && StoreReal6(point.longitude, longitude);
  return stored && MakeZm0PointRecord(latitude, longitude, point.starts_polyline, record);
}

bool FitsZm3(const RawPoint& point) {
  return FitsSingle(point.latitude) && FitsSingle(point.longitude) &&
         SinglePointHasOrdinate(ExtendedToFloat(point.latitude));
}

bool FitsZm2(const RawPoint& point) {
  StoredReal6 latitude, longitude;
  // Only the latitude matters for the ordinate; the longitude is rounded only to check that it can
  // be stored.
  return StoreReal6(point.latitude, latitude) && StoreReal6(point.longitude, longitude) &&
         Real6PointHasOrdinate(latitude.value);
}

bool FitsZm0(const RawPoint& point) {
  unsigned char record[kZm0RecordSize];
  StoredReal6 latitude, longitude;
  bool stored = false;
  return MakeZm0RawRecord(point, record, latitude, longitude, stored);
}

}  // namespace mapdata
