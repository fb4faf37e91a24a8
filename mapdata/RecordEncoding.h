#pragma once

#include <cstdint>

#include "common/ByteOrder.h"
#include "common/NumberSyntax.h"
#include "common/Real6.h"
#include "mapdata/BoundingBox.h"
#include "mapdata/MapFormat.h"
#include "mapdata/PointDerivation.h"
#include "mapdata/StoredReal6.h"

namespace mapdata {

// The one encoder of each map record form. Bytes reach the file through
// the little-endian writers, never as a struct: a 25-byte record has no
// natural alignment.

struct Zm3Record {
  std::uint8_t flag = 0;
  float values[6] = {};
};

struct Zm2Record {
  std::uint8_t flag = 0;
  common::Real6 values[6] = {};
};

struct Zm0Record {
  std::int16_t longitude = 0;
  std::int16_t latitude = 0;
};

inline void EncodeZm3Record(const Zm3Record& record, unsigned char* bytes) {
  unsigned char* out = common::PutU8(bytes, record.flag);
  for (float value : record.values) out = common::PutSingle(out, value);
}

inline void EncodeZm2Record(const Zm2Record& record, unsigned char* bytes) {
  unsigned char* out = common::PutU8(bytes, record.flag);
  for (const common::Real6& value : record.values) out = common::PutReal6(out, value);
}

inline void EncodeZm0Record(const Zm0Record& record, unsigned char* bytes) {
  unsigned char* out = common::PutI16Le(bytes, record.longitude);
  common::PutI16Le(out, record.latitude);
}

// The headers. The placeholders are what a file holds until its last point
// is in: flag 254 or 255 and zeros, or two zero records.
inline constexpr Zm3Record kZm3Placeholder{kZm3HeaderFlag, {}};
inline constexpr Zm2Record kZm2Placeholder{kZm2HeaderFlag, {}};
inline constexpr Zm0Record kZm0Placeholder{};

inline Zm3Record MakeZm3Header(const Zm3Box& box) {
  return {kZm3HeaderFlag, {box.min_lon, box.min_lat, box.max_lon, box.max_lat, 0, 0}};
}

inline Zm2Record MakeZm2Header(const Real6Box& box) {
  return {kZm2HeaderFlag,
          {box.min_lon.bytes, box.min_lat.bytes, box.max_lon.bytes, box.max_lat.bytes, {}, {}}};
}

// ZM0: the two records of minima and maxima.
struct Zm0Header {
  Zm0Record minima, maxima;
};
Zm0Header MakeZm0Header(const Real6Box& box);

// The ZM0 fields: hundredths of a degree in 16 bits.
namespace zm0_fields {

// Upper limits of the hundredfold values, so that the marked latitude field
// (at most 32000) still fits a signed 16-bit field.
inline constexpr common::Extended kLatitudeLimit = common::ExtendedConstant(kZm0LatitudeLimit, 0);
inline constexpr common::Extended kLongitudeLimit = common::ExtendedConstant(kZm0LongitudeLimit, 0);
// Below this the rounded hundredfold would fall under -32768.
inline constexpr common::Extended kLowerLimit =
    common::ExtendedConstant(65537, -1, true);  // -32768.5

// The product with 100 is exact in extended (40 + 7 bits).
inline common::Extended Hundredfold(const StoredReal6& degrees) {
  return degrees.value * common::ExtendedConstant(100, 0);
}

// Nearest integer, a tie to the even one: 4512.5 gives 4512, 4537.5 gives
// 4538. Only for values that passed the range test, so the field holds it.
inline std::int16_t ToField(const StoredReal6& degrees) {
  return static_cast<std::int16_t>(common::RoundToInt(Hundredfold(degrees)));
}

// The upper limits look at the unrounded product, so 120.004 is refused
// although it would round to 12000. The lower limits keep the fields from
// wrapping round.
inline bool WithinFieldRange(const StoredReal6& latitude, const StoredReal6& longitude) {
  const common::Extended lat100 = Hundredfold(latitude);
  const common::Extended lon100 = Hundredfold(longitude);
  return !(lat100 > kLatitudeLimit) && !(lon100 > kLongitudeLimit) && !(lat100 < kLowerLimit) &&
         !(lon100 < kLowerLimit);
}

}  // namespace zm0_fields

// 1 at the start of a polyline.
inline std::uint8_t PenFlag(bool starts_polyline) {
  return starts_polyline ? std::uint8_t{1} : std::uint8_t{0};
}

// The point records for a latitude and longitude already in the stored
// form: pen flag, the two values, and the derived fields as the derivation
// gives them. False when the point has no Mercator ordinate (ZM3, ZM2) or
// does not fit the ZM0 fields; nothing is written then.
inline bool MakeZm3PointRecord(float latitude, float longitude, bool starts_polyline,
                               unsigned char* record) {
  SingleDerivation derived;
  if (!DeriveSinglePoint(latitude, longitude, derived)) return false;
  EncodeZm3Record({PenFlag(starts_polyline),
                   {longitude, latitude, derived.mercator, derived.x, derived.y, derived.z}},
                  record);
  return true;
}

inline bool MakeZm2PointRecord(const StoredReal6& latitude, const StoredReal6& longitude,
                               bool starts_polyline, unsigned char* record) {
  Real6Derivation derived;
  if (!DeriveReal6Point(latitude.value, longitude.value, derived)) return false;
  EncodeZm2Record(
      {PenFlag(starts_polyline),
       {longitude.bytes, latitude.bytes, derived.mercator, derived.x, derived.y, derived.z}},
      record);
  return true;
}

inline bool MakeZm0PointRecord(const StoredReal6& latitude, const StoredReal6& longitude,
                               bool starts_polyline, unsigned char* record) {
  if (!zm0_fields::WithinFieldRange(latitude, longitude)) return false;
  const std::int32_t mark = starts_polyline ? kZm0PolylineMark : 0;
  EncodeZm0Record({zm0_fields::ToField(longitude),
                   static_cast<std::int16_t>(zm0_fields::ToField(latitude) + mark)},
                  record);
  return true;
}

}  // namespace mapdata
