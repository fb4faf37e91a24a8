#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/ByteOrder.h"
#include "common/InputFile.h"
#include "common/Real6.h"
#include "common/RecordStream.h"

// Reading the files the tools write: the three map data forms, the two
// trigonometric table files and PIC screen files. Nothing here writes.
//
// A map file is a header record followed by one record per point, all of
// one size, little-endian, no padding:
//
//   ZM3  25 bytes: pen flag, then six IEEE singles: longitude, latitude,
//        Mercator ordinate, x, y, z. Header: flag 254, min lon, min lat,
//        max lon, max lat, 0, 0.
//   ZM2  37 bytes: the same with six-byte reals; header flag 255.
//   ZM0   4 bytes: longitude and latitude in hundredths of a degree as
//        signed 16-bit fields; 20000 is added to the latitude field of the
//        first point of a polyline. Two header records: (min lon, min lat)
//        and (max lon, max lat), without the mark.

constexpr std::size_t kZm3RecordSize = 25;
constexpr std::size_t kZm2RecordSize = 37;
constexpr std::size_t kZm0RecordSize = 4;
constexpr std::uint8_t kZm3HeaderFlag = 254;
constexpr std::uint8_t kZm2HeaderFlag = 255;
constexpr std::int32_t kZm0PolylineMark = 20000;
// The writer refuses a latitude above 120 degrees and a longitude above 320,
// so a marked latitude field stays within 16 bits.
constexpr std::int32_t kZm0LatitudeLimit = 12000;
constexpr std::int32_t kZm0LongitudeLimit = 32000;

// The table files: 9001 entries of Ln(Tan(x)), then 9001 of Sin(x).
constexpr std::size_t kTrigEntries = 9001;
constexpr std::uint64_t kTrig3Size = 2 * kTrigEntries * 4;
constexpr std::uint64_t kTrig2Size = 2 * kTrigEntries * 6;

// A PIC file is a chain of 12-byte picture headers, each followed by its
// image block.
constexpr std::size_t kPicHeaderSize = 12;

enum class FileKind { kUnknown, kZm3, kZm2, kZm0, kTrig3, kTrig2, kPic };
enum class MapForm { kZm3, kZm2, kZm0 };

const char* FileKindName(FileKind kind);  // "ZM3", "TRIG2", "PIC", ...
bool IsMapKind(FileKind kind);
MapForm MapFormOf(FileKind kind);  // only for map kinds
std::size_t RecordSize(MapForm form);
std::size_t HeaderRecords(MapForm form);  // 1, 1 and 2

// Recognises the kind from content and size. The name's extension only
// settles what the content leaves open (a ZM0 file has no signature, so a
// truncated one is recognised by its name alone; under another name it must
// fit the form exactly), and a name ending in .ZM1 is raw map text, never a
// map file. For kUnknown, `why` says what the file looked like.
FileKind DetectFileKind(const InputFile& file, std::string& why);

// The header of a map file, decoded. Degrees are the stored values (for ZM0
// the fields divided by 100). `complete` is false when the file is too
// short to hold the header.
struct MapHeader {
  MapForm form = MapForm::kZm3;
  bool complete = false;
  std::uint8_t flag = 0;  // ZM3 and ZM2
  long double min_lon = 0, min_lat = 0, max_lon = 0, max_lat = 0;
  std::int16_t zm0_fields[4] = {};           // ZM0: min lon, min lat, max lon, max lat
  unsigned char bytes[kZm2RecordSize] = {};  // record 0 (ZM0: records 0 and 1)
  std::uint64_t point_records = 0;           // whole point records in the file
};

bool ReadMapHeader(const InputFile& file, MapForm form, MapHeader& header);

// A point record decoded. For ZM3 and ZM2 `has_derived` is true and the
// stored Mercator ordinate and unit vector are given.
struct MapPoint {
  bool starts_polyline = false;
  std::uint8_t flag = 0;  // the stored pen flag (ZM3, ZM2)
  long double longitude = 0, latitude = 0;
  bool has_derived = false;
  long double mercator = 0, x = 0, y = 0, z = 0;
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

void DecodeMapPoint(const unsigned char* record, const MapHeader& header, bool first_point,
                    MapPoint& point);

// The six bytes of a six-byte real as one little-endian word (the hosts
// are x86-64, whose loads are little-endian too): exponent in bits 0-7,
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
  const std::uint64_t exponent = (word & 0xFF) - 129 + 1023;
  return std::bit_cast<double>((sign << 63) | (exponent << 52) | (fraction << 13));
}

// An IEEE single as an integer of the same order (-0 just below +0).
inline std::int64_t SingleOrderKey(float value) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  return (bits >> 31) != 0 ? -static_cast<std::int64_t>(bits & 0x7FFFFFFFu) - 1
                           : static_cast<std::int64_t>(bits);
}

// The bounding box the writer keeps: minima start at 9000, maxima at -9000,
// and each test is strict, so a bound that no point passes keeps its
// starting value and an equal value never replaces the first holder (whose
// bytes, -0 against +0 in a ZM3 file, are the ones written).
struct Zm3BoxTracker {
  float min_lat = 9000.0f, min_lon = 9000.0f, max_lat = -9000.0f, max_lon = -9000.0f;
  void Take(float latitude, float longitude) {
    if (latitude < min_lat) min_lat = latitude;
    if (latitude > max_lat) max_lat = latitude;
    if (longitude < min_lon) min_lon = longitude;
    if (longitude > max_lon) max_lon = longitude;
  }
};

inline constexpr Real6 kReal6Plus9000 = {0x8E, 0x00, 0x00, 0x00, 0xA0, 0x0C};
inline constexpr Real6 kReal6Minus9000 = {0x8E, 0x00, 0x00, 0x00, 0xA0, 0x8C};

struct Zm2BoxTracker {
  Real6 min_lat = kReal6Plus9000, min_lon = kReal6Plus9000;
  Real6 max_lat = kReal6Minus9000, max_lon = kReal6Minus9000;
  std::int64_t min_lat_key = Real6OrderKey(kReal6Plus9000.data());
  std::int64_t min_lon_key = min_lat_key;
  std::int64_t max_lat_key = Real6OrderKey(kReal6Minus9000.data());
  std::int64_t max_lon_key = max_lat_key;
  void Take(const unsigned char* longitude, const unsigned char* latitude) {
    const std::int64_t lat = Real6OrderKey(latitude);
    const std::int64_t lon = Real6OrderKey(longitude);
    if (lat < min_lat_key) min_lat_key = lat, min_lat = GetReal6(latitude);
    if (lat > max_lat_key) max_lat_key = lat, max_lat = GetReal6(latitude);
    if (lon < min_lon_key) min_lon_key = lon, min_lon = GetReal6(longitude);
    if (lon > max_lon_key) max_lon_key = lon, max_lon = GetReal6(longitude);
  }
};

// ZM0 boxes are kept on the unrounded six-byte values; rounding to
// hundredths is monotone, so the box of the stored fields is the same.
struct Zm0BoxTracker {
  std::int32_t min_lat = 900000, min_lon = 900000, max_lat = -900000, max_lon = -900000;
  void Take(std::int32_t latitude, std::int32_t longitude) {
    if (latitude < min_lat) min_lat = latitude;
    if (latitude > max_lat) max_lat = latitude;
    if (longitude < min_lon) min_lon = longitude;
    if (longitude > max_lon) max_lon = longitude;
  }
};

// The PIC file's chain of pictures, walked without reading the image data.
struct PicSummary {
  bool valid = false;
  std::uint64_t pictures = 0;
  std::uint64_t draw_only = 0;
  int driver = 0, mode = 0;  // of the first picture
  bool mixed_adapters = false;
  int max_version = 0;
  std::uint64_t image_bytes = 0;
  std::string fault;  // where the chain breaks, when not valid
};

PicSummary ReadPicSummary(const InputFile& file);
