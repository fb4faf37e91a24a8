// Known values of the three output forms, checked byte for byte where the
// result does not depend on the last bits of sine, cosine and logarithm,
// and by value where it does.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "RunTool.h"
#include "common/Real6.h"
#include "mapdata/PointDerivation.h"

using common::ExtendedToReal6;
using common::Real6;
using mapdata::kReal6PiOver180;
using mapdata::kReal6PiOver360;
using mapdata::kReal6PiQuarter;

namespace {

// Converts `raw` in the given form and returns the output file.
std::string Convert(const std::string& form, const std::string& raw) {
  TempDir dir;
  WriteFile(dir / "POINTS.ZM1", raw);
  const RunResult run = RunGridprep(dir.path(), {form, "points.zm1"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  return ReadFile(dir / ("POINTS.ZM" + form.substr(1)));
}

std::string Real6Bytes(long double value) {
  Real6 stored{};
  EXPECT_TRUE(ExtendedToReal6(value, stored));
  return std::string(stored.begin(), stored.end());
}

// The constants are the six-byte values nearest to pi/4, pi/360 and pi/180;
// the stored bits follow from these and not from a finer pi.
TEST(WorkedValues, ConstantsAreTheNearestSixByteValues) {
  const long double pi = 3.14159265358979323846264338327950288L;
  EXPECT_EQ(Real6Bytes(kReal6PiQuarter), Hex("80 21 A2 DA 0F 49"));
  EXPECT_EQ(Real6Bytes(kReal6PiOver360), Hex("7A 95 12 35 FA 0E"));
  EXPECT_EQ(Real6Bytes(kReal6PiOver180), Hex("7B 95 12 35 FA 0E"));
  EXPECT_EQ(Real6Bytes(pi / 4), Real6Bytes(kReal6PiQuarter));
  EXPECT_EQ(Real6Bytes(pi / 360), Real6Bytes(kReal6PiOver360));
  EXPECT_EQ(Real6Bytes(pi / 180), Real6Bytes(kReal6PiOver180));
}

// ZM3 records: flag, then singles lon, lat, Mercator, x, y, z at 1, 5, ... 21.
TEST(WorkedValues, Zm3Points) {
  const std::string file = Convert("/3", "0 0\r\n0 90\r\n45 45\r\n");
  ASSERT_EQ(file.size(), 25u * 4);
  // Header: flag 254, min lon, min lat, max lon, max lat, two zeros.
  EXPECT_EQ(file.substr(0, 25),
            Hex("FE 00 00 00 00 00 00 00 00 00 00 B4 42 00 00 34 42") + std::string(8, '\0'));
  // Lat 0, lon 0: t is pi/4 rounded up to a single, so the ordinate is not 0.
  EXPECT_EQ(file.substr(25, 25),
            Hex("01 00 00 00 00 00 00 00 00 2E BD 3B 33 00 00 80 3F") + std::string(8, '\0'));
  // Lat 0, lon 90: the six-byte lon in radians lies just above pi/2.
  EXPECT_EQ(SingleAt(file, 50 + 17), 1.0f);
  EXPECT_LT(SingleAt(file, 50 + 13), 0.0f);
  EXPECT_NEAR(SingleAt(file, 50 + 13), -1.0746e-12, 0.0001e-12);
  // Lat 45, lon 45: x and y are exactly 0.5 in singles.
  EXPECT_EQ(file.substr(75 + 9), Hex("B3 A1 61 3F 00 00 00 3F 00 00 00 3F F3 04 35 3F"));
}

// ZM2 records: flag, then six-byte lon, lat, Mercator, x, y, z at 1, 7, ... 31.
TEST(WorkedValues, Zm2Points) {
  const std::string file = Convert("/2", "0 0\r\n0 90\r\n45 45\r\n");
  ASSERT_EQ(file.size(), 37u * 4);
  EXPECT_EQ(file.substr(0, 37), Hex("FF") + std::string(12, '\0') + Hex("87 00 00 00 00 34") +
                                    Hex("86 00 00 00 00 34") + std::string(12, '\0'));
  // Lat 0, lon 0: t is pi/4 rounded down to six bytes, so the ordinate is
  // small and negative; x is exactly 1, y and z exactly 0.
  EXPECT_EQ(file.substr(37 + 19, 18), Hex("81 00 00 00 00 00") + std::string(12, '\0'));
  EXPECT_NEAR(Real6At(file, 37 + 13), -7.4435e-13L, 0.0001e-13L);
  // Lat 0, lon 90.
  EXPECT_EQ(file.substr(74 + 1, 6), Hex("87 00 00 00 00 34"));
  EXPECT_EQ(Real6At(file, 74 + 25), 1.0L);
  EXPECT_NEAR(Real6At(file, 74 + 19), -1.0746e-12L, 0.0001e-12L);
  // Lat 45, lon 45: x and y fall below 0.5 and differ.
  const long double x = Real6At(file, 111 + 19);
  const long double y = Real6At(file, 111 + 25);
  EXPECT_LT(x, y);
  EXPECT_LT(y, 0.5L);
  EXPECT_NEAR(x, 0.4999999999991L, 0.5e-13L);
  EXPECT_NEAR(y, 0.4999999999995L, 0.5e-13L);
  EXPECT_NEAR(Real6At(file, 111 + 31), 0.70710678118667L, 0.5e-14L);
  EXPECT_NEAR(Real6At(file, 111 + 13), 0.88137358702L, 0.5e-11L);
}

// Near the poles the constants and the rounding of t decide.
TEST(WorkedValues, OrdinatesNearThePoles) {
  const std::string zm3 = Convert("/3", "89.99999237060547 0\r\n-89.99999237060547 0\r\n");
  EXPECT_NEAR(SingleAt(zm3, 25 + 9), 16.399, 0.001);
  EXPECT_NEAR(SingleAt(zm3, 50 + 9), -16.525, 0.001);
  // 90 - 2^-33 and 90 give the same t in six bytes; -90 + 2^-33 is the
  // last six-byte latitude above the south pole.
  const std::string zm2 =
      Convert("/2", "90 0\r\n89.9999999998835846782 0\r\n-89.9999999998835846782 0\r\n");
  EXPECT_NEAR(Real6At(zm2, 37 + 13), 27.926L, 0.001L);
  EXPECT_EQ(Real6At(zm2, 37 + 31), 1.0L);
  EXPECT_EQ(zm2.substr(74 + 13, 6), zm2.substr(37 + 13, 6));
  EXPECT_NEAR(Real6At(zm2, 111 + 13), -28.261L, 0.001L);
}

TEST(WorkedValues, EmptyRawFileGivesOnePointAtTheOrigin) {
  EXPECT_EQ(Convert("/3", "").substr(0, 27), Hex("FE") + std::string(24, '\0') + Hex("01 00"));
  EXPECT_EQ(Convert("/3", "").size(), 50u);
  EXPECT_EQ(Convert("/0", ""), Hex("00 00 00 00 00 00 00 00 00 00 20 4E"));
}

struct Zm0Case {
  std::string raw;
  std::string bytes;
  const char* why;
};

const Zm0Case kZm0Cases[] = {
    {"47.3769 8.5417\r\n47.4000 8.6000\r\n\r\n", "56 03 82 12 5C 03 84 12 56 03 A2 60 5C 03 84 12",
     "two points, the first marked with 20000"},
    {"0 0\r\n-33.8688 -70.6693\r\n", "65 E4 C5 F2 00 00 00 00 00 00 20 4E 65 E4 C5 F2",
     "negative fields; the header carries no mark"},
    {"45.125 0\r\n45.375 0\r\n", "00 00 A0 11 00 00 BA 11 00 00 C0 5F 00 00 BA 11",
     "halfway hundredths go to the even one: 4512, 4538"},
    {"120 320\r\n", "00 7D E0 2E 00 7D E0 2E 00 7D 00 7D", "the upper limits themselves pass"},
    {"-327.68 -327.68\r\n", "00 80 00 80 00 80 00 80 00 80 20 CE", "so does -32768"},
};

TEST(WorkedValues, Zm0Fields) {
  for (const Zm0Case& c : kZm0Cases) EXPECT_EQ(Convert("/0", c.raw), Hex(c.bytes)) << c.why;
}

}  // namespace
