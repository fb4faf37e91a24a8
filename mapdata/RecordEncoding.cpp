#include "mapdata/RecordEncoding.h"

#include "common/NumberSyntax.h"
#include "mapdata/PointDerivation.h"

namespace {

// Upper limits of the hundredfold values, so that the marked latitude field
// (at most 32000) still fits a signed 16-bit field.
constexpr long double kLatitudeLimit = kZm0LatitudeLimit;
constexpr long double kLongitudeLimit = kZm0LongitudeLimit;
// Below this the rounded hundredfold would fall under -32768.
constexpr long double kLowerLimit = -32768.5L;

// The product with 100 is exact in extended (40 + 7 bits).
long double Hundredfold(const StoredReal6& degrees) {
  return degrees.value * 100;
}

// Nearest integer, a tie to the even one: 4512.5 gives 4512, 4537.5 gives
// 4538. Only for values that passed the range test, so the field holds it.
std::int16_t ToField(const StoredReal6& degrees) {
  return static_cast<std::int16_t>(RoundToInt(Hundredfold(degrees)));
}

// The upper limits look at the unrounded product, so 120.004 is refused
// although it would round to 12000. The lower limits keep the fields from
// wrapping round.
bool WithinFieldRange(const StoredReal6& latitude, const StoredReal6& longitude) {
  const long double lat100 = Hundredfold(latitude);
  const long double lon100 = Hundredfold(longitude);
  return !(lat100 > kLatitudeLimit) && !(lon100 > kLongitudeLimit) && !(lat100 < kLowerLimit) &&
         !(lon100 < kLowerLimit);
}

std::uint8_t PenFlag(bool starts_polyline) {
  return starts_polyline ? std::uint8_t{1} : std::uint8_t{0};
}

}  // namespace

Zm0Header MakeZm0Header(const Real6Box& box) {
  return {{ToField(box.min_lon), ToField(box.min_lat)},
          {ToField(box.max_lon), ToField(box.max_lat)}};
}

bool MakeZm3PointRecord(float latitude, float longitude, bool starts_polyline,
                        unsigned char* record) {
  SingleDerivation derived;
  if (!DeriveSinglePoint(latitude, longitude, derived)) return false;
  EncodeZm3Record({PenFlag(starts_polyline),
                   {longitude, latitude, derived.mercator, derived.x, derived.y, derived.z}},
                  record);
  return true;
}

bool MakeZm2PointRecord(const StoredReal6& latitude, const StoredReal6& longitude,
                        bool starts_polyline, unsigned char* record) {
  Real6Derivation derived;
  if (!DeriveReal6Point(latitude.value, longitude.value, derived)) return false;
  EncodeZm2Record(
      {PenFlag(starts_polyline),
       {longitude.bytes, latitude.bytes, derived.mercator, derived.x, derived.y, derived.z}},
      record);
  return true;
}

bool MakeZm0PointRecord(const StoredReal6& latitude, const StoredReal6& longitude,
                        bool starts_polyline, unsigned char* record) {
  if (!WithinFieldRange(latitude, longitude)) return false;
  const std::int32_t mark = starts_polyline ? kZm0PolylineMark : 0;
  EncodeZm0Record({ToField(longitude), static_cast<std::int16_t>(ToField(latitude) + mark)},
                  record);
  return true;
}
