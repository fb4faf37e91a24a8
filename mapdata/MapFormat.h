#pragma once

#include <cstddef>
#include <cstdint>

namespace mapdata {

// mapdata is the home of the map data formats, between common/ and the
// tools: this file (the record layouts), BoundingBox (the header's box
// rule), RecordEncoding and RecordDecoding (one encoder and one decoder of
// each record), MapDetection, the derivation (PointDerivation, the one
// entry above FastDerivation and ExactDerivation, with DoubleKernels and
// ExtendedMath), RawPoints (raw map text into points) and the list and
// output file names. It returns failures and never stops the process: the
// tools decide how to report them.
//
// The three map data forms. A map file is a header record followed by one
// record per point, all of one size, little-endian, no padding:
//
//   ZM3  25 bytes: pen flag, then six IEEE singles: longitude, latitude,
//        Mercator ordinate, x, y, z. Header: flag 254, min lon, min lat,
//        max lon, max lat, 0, 0.
//   ZM2  37 bytes: the same with six-byte reals; header flag 255.
//   ZM0   4 bytes: longitude and latitude in hundredths of a degree as
//        signed 16-bit fields; 20000 is added to the latitude field of the
//        first point of a polyline. Two header records: (min lon, min lat)
//        and (max lon, max lat), without the mark.
//
// Until the last point is in, the header is a placeholder: flag and zeros
// (ZM3, ZM2) or two zero records (ZM0), which is what a stopped run leaves.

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

enum class MapForm { kZm3, kZm2, kZm0 };

constexpr std::size_t RecordSize(MapForm form) {
  return form == MapForm::kZm3   ? kZm3RecordSize
         : form == MapForm::kZm2 ? kZm2RecordSize
                                 : kZm0RecordSize;
}

constexpr std::size_t HeaderRecords(MapForm form) {
  return form == MapForm::kZm0 ? 2 : 1;
}

}  // namespace mapdata
