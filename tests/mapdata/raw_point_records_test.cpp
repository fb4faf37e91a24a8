// The quick range tests that check runs on raw text agree with the record
// encoders the converter stops on, point for point: where the rounded
// half-angle sum leaves (0, pi/2) at the poles and beyond, at the edges of
// the single and six-byte ranges, and at the ZM0 field limits.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "mapdata/RawPointRecords.h"

using common::ExtendedFromDouble;
using common::ExtendedToDouble;
using mapdata::FitsZm0;
using mapdata::FitsZm2;
using mapdata::FitsZm3;
using mapdata::MakeZm0RawRecord;
using mapdata::MakeZm2RawRecord;
using mapdata::MakeZm3RawRecord;
using mapdata::RawPoint;
using mapdata::StoredReal6;

namespace {

RawPoint PointAt(long double latitude, long double longitude) {
  RawPoint point;
  point.latitude = ExtendedFromDouble(static_cast<double>(latitude));
  point.longitude = ExtendedFromDouble(static_cast<double>(longitude));
  // Values beyond double: set through the native type where there is one.
#if ZEMLARO_NATIVE_EXTENDED
  point.latitude = latitude;
  point.longitude = longitude;
#endif
  return point;
}

// Returns which forms refuse the point (bits 1, 2, 4 for ZM3, ZM2, ZM0).
int ExpectSameVerdicts(const RawPoint& point) {
  unsigned char record[64];
  float lat3 = 0, lon3 = 0;
  StoredReal6 lat, lon;
  bool stored = false;
  const double shown = ExtendedToDouble(point.latitude);
  EXPECT_EQ(FitsZm3(point), MakeZm3RawRecord(point, record, lat3, lon3)) << shown;
  EXPECT_EQ(FitsZm2(point), MakeZm2RawRecord(point, record, lat, lon)) << shown;
  EXPECT_EQ(FitsZm0(point), MakeZm0RawRecord(point, record, lat, lon, stored)) << shown;
  return (FitsZm3(point) ? 0 : 1) | (FitsZm2(point) ? 0 : 2) | (FitsZm0(point) ? 0 : 4);
}

TEST(RawPointRecords, QuickRangeTestsAgreeWithTheEncoders) {
  std::vector<long double> latitudes = {0,          -0.0L,   1e-45L,  -1e-45L,  1e-300L, 85,
                                        89.999999L, 3.4e38L, 3.5e38L, -3.5e38L, 1e39L};
#if ZEMLARO_NATIVE_EXTENDED
  latitudes.insert(latitudes.end(), {1e400L, -1e400L});
#endif
  // Around every pole and its turns, where the half-angle sum passes a
  // multiple of pi/2: steps of a few units in the last place and wider.
  for (int pole = -7; pole <= 7; pole += 2) {
    const double at = 90.0 * pole;
    for (double step : {1e-13, 1e-9, 1e-6, 1e-4, 1e-2}) {
      for (int k = -3; k <= 3; ++k) latitudes.push_back(at + k * step);
    }
    // Neighbours in double and in single, which the ZM3 form rounds to.
    double up = at, down = at;
    float up_single = static_cast<float>(at), down_single = static_cast<float>(at);
    for (int k = 0; k < 8; ++k) {
      up = std::nextafter(up, 1e9);
      down = std::nextafter(down, -1e9);
      up_single = std::nextafter(up_single, 1e9f);
      down_single = std::nextafter(down_single, -1e9f);
      latitudes.insert(latitudes.end(), {up, down, up_single, down_single});
    }
  }
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> anywhere(-1000, 1000);
  for (int i = 0; i < 2000; ++i) latitudes.push_back(anywhere(random));
  int refused[8] = {};
  for (const long double latitude : latitudes) {
    for (const long double longitude : {0.0L, 179.5L, 320.0L, 320.01L, -327.68L, 1e39L}) {
      ++refused[ExpectSameVerdicts(PointAt(latitude, longitude))];
    }
  }
  // The sweep reaches both sides of every limit: points each form alone
  // refuses, and points all take.
  EXPECT_GT(refused[0], 0);
  EXPECT_GT(refused[1], 0) << "ZM3 alone: a pole in singles";
  EXPECT_GT(refused[4], 0) << "ZM0 alone: beyond its fields";
  EXPECT_GT(refused[2] + refused[6], 0) << "ZM2 without ZM3";
}

}  // namespace
