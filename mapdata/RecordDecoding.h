#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "common/ByteOrder.h"
#include "common/InputFile.h"
#include "common/Real6.h"
#include "mapdata/BoundingBox.h"
#include "mapdata/MapFormat.h"

namespace mapdata {

// The one decoder of each map record form: the header, the point records,
// and the six-byte tricks that let the scans of millions of records compare
// and convert values without unpacking them.

// The fields of a record by name, so that no reader counts bytes. A ZM3
// or ZM2 record is a flag byte and six slots of one width: a point holds
// longitude, latitude, Mercator ordinate, x, y and z; the header holds the
// box (min lon, min lat, max lon, max lat) and two slots the writers leave
// zero. A ZM0 record is a longitude field and a latitude field; a point's
// latitude field carries the polyline mark (ReadZm0Latitude).
constexpr int kLongitudeSlot = 0;
constexpr int kLatitudeSlot = 1;
constexpr int kMercatorSlot = 2;  // then x, y and z
constexpr int kDerivedSlots = 4;
constexpr int kMinLonSlot = 0;
constexpr int kMinLatSlot = 1;
constexpr int kMaxLonSlot = 2;
constexpr int kMaxLatSlot = 3;
constexpr int kSpareSlot = 4;  // and 5: zero in every header the writers make
constexpr int kSpareSlots = 2;

inline std::uint8_t RecordFlag(const unsigned char* record) {
  return record[0];
}
inline const unsigned char* Zm3SlotAt(const unsigned char* record, int slot) {
  return record + 1 + 4 * slot;
}
inline float Zm3Slot(const unsigned char* record, int slot) {
  return common::GetSingle(Zm3SlotAt(record, slot));
}
inline const unsigned char* Zm2SlotAt(const unsigned char* record, int slot) {
  return record + 1 + 6 * slot;
}
inline common::Real6 Zm2Slot(const unsigned char* record, int slot) {
  return common::GetReal6(Zm2SlotAt(record, slot));
}
inline std::int16_t Zm0LongitudeField(const unsigned char* record) {
  return common::GetI16Le(record);
}
inline std::int16_t Zm0LatitudeField(const unsigned char* record) {
  return common::GetI16Le(record + 2);
}

// The header of a map file, decoded. Degrees are the stored values (for ZM0
// the fields divided by 100). `complete` is false when the file is too
// short to hold the header.
struct MapHeader {
  MapForm form = MapForm::kZm3;
  bool complete = false;
  std::uint8_t flag = 0;  // ZM3 and ZM2
  common::Extended min_lon{}, min_lat{}, max_lon{}, max_lat{};
  std::int16_t zm0_fields[4] = {};           // ZM0: min lon, min lat, max lon, max lat
  unsigned char bytes[kZm2RecordSize] = {};  // record 0 (ZM0: records 0 and 1)
  std::uint64_t point_records = 0;           // whole point records in the file
};

bool ReadMapHeader(const common::InputFile& file, MapForm form, MapHeader& header);

// A point record decoded. For ZM3 and ZM2 `has_derived` is true and the
// stored Mercator ordinate and unit vector are given.
struct MapPoint {
  bool starts_polyline = false;
  std::uint8_t flag = 0;  // the stored pen flag (ZM3, ZM2)
  common::Extended longitude{}, latitude{};
  std::int32_t zm0_latitude = 0;  // ZM0: the latitude field without the mark
  bool has_derived = false;
  common::Extended mercator{}, x{}, y{}, z{};
};

// ZM0: the reading of a latitude field. Fields above 12000 can only be a
// marked polyline start and fields below -12768 only an unmarked point; in
// between both readings fit 16 bits (115 degrees, or a start at -85), and
// the header's latitude range, which holds every stored latitude, decides.
// Where it cannot, the reading within -90..90 wins, then the first point
// of the file is taken as a start and any other as a continuation.
struct Zm0Latitude {
  bool starts_polyline = false;
  std::int32_t hundredths = 0;  // the latitude without the mark
};
Zm0Latitude ReadZm0Latitude(std::int16_t field, const MapHeader& header, bool first_point);

// A ZM0 field in degrees: the hundredths divided by 100 in extended
// precision, the one reading of a ZM0 value every subcommand shares.
common::Extended Zm0Degrees(std::int32_t hundredths);

void DecodeMapPoint(const unsigned char* record, const MapHeader& header, bool first_point,
                    MapPoint& point);

// The six bytes of a six-byte real as one little-endian word, loaded as the
// host's own words (x86-64 and aarch64 alike are little-endian; a
// big-endian host fails the assertion below): exponent in bits 0-7,
// fraction in 8-46, sign in 47. The scans below run on millions of records.
static_assert(std::endian::native == std::endian::little);
inline std::uint64_t LoadReal6Word(const unsigned char* r) {
  // Two loads of 4 and 2 bytes: a 6-byte copy into a zeroed word goes
  // through memory and stalls the load that follows.
  std::uint32_t low;
  std::uint16_t high;
  std::memcpy(&low, r, 4);
  std::memcpy(&high, r + 4, 2);
  return low | (std::uint64_t{high} << 32);
}

// A six-byte real as an integer of the same order: equal values give equal
// keys (every zero gives 0), and neighbouring values differ by 1 within an
// exponent. Comparisons on map data need no unpacking this way.
inline std::int64_t Real6OrderKey(const unsigned char* r) {
  const std::uint64_t word = LoadReal6Word(r);
  if ((word & 0xFF) == 0) return 0;
  const std::int64_t magnitude = static_cast<std::int64_t>(
      ((word & 0xFF) << 39) | ((word >> 8) & ((std::uint64_t{1} << 39) - 1)));
  return (word >> 47) != 0 ? -magnitude : magnitude;
}

// A six-byte real as a double, exactly (every six-byte value is one), without
// the detour through extended.
inline double Real6ToDouble(const unsigned char* r) {
  const std::uint64_t word = LoadReal6Word(r);
  if ((word & 0xFF) == 0) return 0;
  const std::uint64_t sign = word >> 47;
  const std::uint64_t fraction = (word >> 8) & ((std::uint64_t{1} << 39) - 1);
  const std::uint64_t exponent = (word & 0xFF) - common::kReal6Bias + 1023;
  return std::bit_cast<double>((sign << 63) | (exponent << 52) | (fraction << 13));
}

// An IEEE single as an integer of the same order (-0 just below +0).
inline std::int64_t SingleOrderKey(float value) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  return (bits >> 31) != 0 ? -static_cast<std::int64_t>(bits & 0x7FFFFFFFu) - 1
                           : static_cast<std::int64_t>(bits);
}

// A six-byte value where it lies in a block just read, with its order key:
// a scan compares keys, and copies the bytes only when a bound moves.
struct Real6InBlock {
  const unsigned char* bytes;
  std::int64_t key;
};

// A ZM2 bound for the readers: the stored bytes with their order key.
struct KeyedReal6 {
  common::Real6 bytes{};
  std::int64_t key = 0;
  KeyedReal6& operator=(const Real6InBlock& value);
};

inline KeyedReal6& KeyedReal6::operator=(const Real6InBlock& value) {
  bytes = common::GetReal6(value.bytes);
  key = value.key;
  return *this;
}
inline bool operator<(const KeyedReal6& a, const Real6InBlock& b) {
  return a.key < b.key;
}
inline bool operator<(const Real6InBlock& a, const KeyedReal6& b) {
  return a.key < b.key;
}
inline Real6InBlock KeyReal6(const unsigned char* r) {
  return {r, Real6OrderKey(r)};
}

using KeyedReal6Box = BoundingBox<KeyedReal6>;
inline const KeyedReal6Box kKeyedReal6BoxStart = StartBox(
    KeyedReal6{kReal6BoxStart.min_lat.bytes, Real6OrderKey(kReal6BoxStart.min_lat.bytes.data())},
    KeyedReal6{kReal6BoxStart.max_lat.bytes, Real6OrderKey(kReal6BoxStart.max_lat.bytes.data())});

}  // namespace mapdata
