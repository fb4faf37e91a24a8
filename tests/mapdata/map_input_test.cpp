// The one reading of map files: what the size says before a record is
// read, the points across block boundaries, and the ZM0 start rule that
// hangs on knowing which point comes first.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mapdata/MapInput.h"
#include "mapdata/RecordEncoding.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

using common::ExtendedToDouble;
using common::InputFile;
using common::OpenInputFile;
using mapdata::EncodeZm0Record;
using mapdata::EncodeZm3Record;
using mapdata::FinishMapInput;
using mapdata::ForEachMapPoint;
using mapdata::kLatitudeSlot;
using mapdata::kLongitudeSlot;
using mapdata::kMercatorSlot;
using mapdata::kZm0RecordSize;
using mapdata::kZm3BoxStart;
using mapdata::kZm3RecordSize;
using mapdata::MakeZm3Header;
using mapdata::MapFault;
using mapdata::MapFaultKind;
using mapdata::MapForm;
using mapdata::MapInput;
using mapdata::MapPoint;
using mapdata::RecordFlag;
using mapdata::StartMapInput;
using mapdata::WholeRecordsFault;
using mapdata::Zm3Record;

namespace {

using test_support::TempDir;
using test_support::WriteFile;

std::string Zm3Bytes(const Zm3Record& record) {
  unsigned char bytes[kZm3RecordSize];
  EncodeZm3Record(record, bytes);
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

std::string Zm0Bytes(std::int16_t longitude, std::int16_t latitude) {
  unsigned char bytes[kZm0RecordSize];
  EncodeZm0Record({longitude, latitude}, bytes);
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// A ZM3 file of `points` points, point k at longitude k, latitude -k, a
// new polyline every tenth point.
std::string Zm3File(int points) {
  std::string bytes = Zm3Bytes(MakeZm3Header(kZm3BoxStart));
  for (int k = 0; k < points; ++k) {
    Zm3Record record;
    record.flag = k % 10 == 0 ? 1 : 0;
    record.values[kLongitudeSlot] = static_cast<float>(k);
    record.values[kLatitudeSlot] = static_cast<float>(-k);
    record.values[kMercatorSlot + 1] = 0.5f;
    bytes += Zm3Bytes(record);
  }
  return bytes;
}

struct Opened {
  TempDir dir;
  InputFile file;
  MapInput in;
  MapFault start;
};

void OpenBytes(Opened& o, const std::string& bytes, MapForm form, std::size_t block = 1024) {
  WriteFile(o.dir / "MAP", bytes);
  std::string error;
  ASSERT_TRUE(OpenInputFile(o.file, (o.dir / "MAP").string(), error)) << error;
  o.start = StartMapInput(o.in, o.file, form, block);
}

TEST(MapInput, TheSizeIsJudgedBeforeAnyRecordIsRead) {
  struct Case {
    std::string bytes;
    MapForm form;
    MapFaultKind whole;
    MapFaultKind end;  // after the records are read
    const char* why;
  };
  const std::string zm3 = Zm3File(3);
  const Case cases[] = {
      {zm3, MapForm::kZm3, MapFaultKind::kNone, MapFaultKind::kNone, "a sound file"},
      {zm3 + "xy", MapForm::kZm3, MapFaultKind::kPartialRecord, MapFaultKind::kPartialRecord,
       "two bytes of a fourth record"},
      {zm3.substr(0, 20), MapForm::kZm3, MapFaultKind::kTooShort, MapFaultKind::kTooShort,
       "not even the header"},
      {Zm0Bytes(0, 0), MapForm::kZm0, MapFaultKind::kTooShort, MapFaultKind::kTooShort,
       "one of ZM0's two header records is one whole record, still too short"},
      {Zm0Bytes(0, 0) + Zm0Bytes(0, 0), MapForm::kZm0, MapFaultKind::kNone, MapFaultKind::kNone,
       "a ZM0 header without points"},
  };
  for (const Case& c : cases) {
    Opened o;
    OpenBytes(o, c.bytes, c.form);
    EXPECT_EQ(o.start.kind, MapFaultKind::kNone) << c.why;
    EXPECT_EQ(WholeRecordsFault(o.in).kind, c.whole) << c.why;
    ForEachMapPoint(o.in, [](const unsigned char*, const MapPoint&) {});
    EXPECT_EQ(FinishMapInput(o.in, o.file).kind, c.end) << c.why;
  }
}

TEST(MapInput, PointsComeInOrderAcrossBlocks) {
  Opened o;
  // 100 bytes a block: four records, so 37 points take ten blocks.
  OpenBytes(o, Zm3File(37), MapForm::kZm3, 100);
  std::vector<MapPoint> points;
  const std::uint64_t count =
      ForEachMapPoint(o.in, [&](const unsigned char* r, const MapPoint& point) {
        EXPECT_EQ(RecordFlag(r), point.flag);
        points.push_back(point);
      });
  EXPECT_EQ(FinishMapInput(o.in, o.file).kind, MapFaultKind::kNone);
  ASSERT_EQ(count, 37u);
  ASSERT_EQ(points.size(), 37u);
  for (int k = 0; k < 37; ++k) {
    EXPECT_EQ(ExtendedToDouble(points[k].longitude), k);
    EXPECT_EQ(ExtendedToDouble(points[k].latitude), -k);
    EXPECT_EQ(ExtendedToDouble(points[k].x), 0.5);
    EXPECT_EQ(points[k].starts_polyline, k % 10 == 0);
  }
}

// Field 10000 reads as a point at latitude 100 or as a start at -100: both
// beyond the poles and both in the header's range, so only the place in
// the file can tell, and a reader that forgets which point came first
// reads a different map.
TEST(MapInput, Zm0FirstPointStartsAPolylineWhereTheFieldLeavesItOpen) {
  const std::string header = Zm0Bytes(-100, -10000) + Zm0Bytes(100, 10000);
  Opened o;
  OpenBytes(o, header + Zm0Bytes(10, 10000) + Zm0Bytes(20, 10000), MapForm::kZm0);
  std::vector<MapPoint> points;
  ForEachMapPoint(o.in, [&](const unsigned char*, const MapPoint& p) { points.push_back(p); });
  ASSERT_EQ(points.size(), 2u);
  EXPECT_TRUE(points[0].starts_polyline);
  EXPECT_EQ(points[0].zm0_latitude, -10000);
  EXPECT_FALSE(points[1].starts_polyline);
  EXPECT_EQ(points[1].zm0_latitude, 10000);
  EXPECT_EQ(ExtendedToDouble(points[1].latitude), 100);
  EXPECT_EQ(ExtendedToDouble(points[1].longitude), 0.2);
}

}  // namespace
