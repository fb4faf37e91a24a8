#pragma once

#include <cstdint>

#include "common/ByteOrder.h"
#include "common/Real6.h"
#include "mapdata/BoundingBox.h"
#include "mapdata/MapFormat.h"
#include "mapdata/StoredReal6.h"

// The one encoder of each map record form. Bytes reach the file through
// the little-endian writers, never as a struct: a 25-byte record has no
// natural alignment.

struct Zm3Record {
  std::uint8_t flag = 0;
  float values[6] = {};
};

struct Zm2Record {
  std::uint8_t flag = 0;
  Real6 values[6] = {};
};

struct Zm0Record {
  std::int16_t longitude = 0;
  std::int16_t latitude = 0;
};

inline void EncodeZm3Record(const Zm3Record& record, unsigned char* bytes) {
  unsigned char* out = PutU8(bytes, record.flag);
  for (float value : record.values) out = PutSingle(out, value);
}

inline void EncodeZm2Record(const Zm2Record& record, unsigned char* bytes) {
  unsigned char* out = PutU8(bytes, record.flag);
  for (const Real6& value : record.values) out = PutReal6(out, value);
}

inline void EncodeZm0Record(const Zm0Record& record, unsigned char* bytes) {
  unsigned char* out = PutI16Le(bytes, record.longitude);
  PutI16Le(out, record.latitude);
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

// The point records for a latitude and longitude already in the stored
// form: pen flag, the two values, and the derived fields as the derivation
// gives them. False when the point has no Mercator ordinate (ZM3, ZM2) or
// does not fit the ZM0 fields; nothing is written then.
bool MakeZm3PointRecord(float latitude, float longitude, bool starts_polyline,
                        unsigned char* record);
bool MakeZm2PointRecord(const StoredReal6& latitude, const StoredReal6& longitude,
                        bool starts_polyline, unsigned char* record);
bool MakeZm0PointRecord(const StoredReal6& latitude, const StoredReal6& longitude,
                        bool starts_polyline, unsigned char* record);
