// The 180th meridian: steps longer than half a turn joined the short way,
// and lines split where they cross it.

#include "geometry/Meridian.h"

#include <gtest/gtest.h>

#include <vector>

#include "LineBuilding.h"
#include "geometry/Measure.h"

using geometry::PolylineLengthKm;
using geometry::Polylines;

namespace {

TEST(Meridian, StepsLongerThanHalfATurnRunTheShortWay) {
  struct Case {
    double from, to;
    long double end;
  };
  // For near longitudes, the end is moved by whole turns so the step is at most half a turn. 179.5
  // to -179.5 gives 180.5, one degree east. 0 to 180 stays at exactly half a turn. 0 to 181 gives
  // -179. 5 to -355 is one place, so 5.
  const Case cases[] = {
      {179.5, -179.5, 180.5L}, {-179.5, 179.5, -180.5L}, {10, 190, 10 + 180.0L},
      {0, 180, 180},           {0, 181, -179},           {5, -355, 5},
      {2e6, -2e6, -2e6},  // far longitudes stay as stored
  };
  for (const Case& c : cases) {
    EXPECT_EQ(geometry::ShortWayLongitude(c.from, c.to), c.end) << c.from << " " << c.to;
  }
  // A 359-degree step is one degree long, as is the step the short way.
  const Polylines across = MakeLines({{{179.5, 0}, {-179.5, 0}}});
  const Polylines near = MakeLines({{{0.5, 0}, {1.5, 0}}});
  // Both lines are one degree long, so PolylineLengthKm also reads the step across 180 the short
  // way.
  EXPECT_EQ(PolylineLengthKm(across, 0), PolylineLengthKm(near, 0));
}

TEST(Meridian, LinesAreSplitWhereTheyCrossIt) {
  struct Case {
    std::vector<PointList> in;
    std::vector<PointList> out;
    std::vector<std::size_t> line_of;
    const char* why;
  };
  // In the first case, the step from 179.5 to -179.5 crosses at half its length, at latitude
  // -17.75. That point is written as 180 to end one part and as -180 to start the next. line_of
  // gives each part's input line.
  const Case cases[] = {
      {{{{178, -17}, {179.5, -17.5}, {-179.5, -18}, {-178, -18.5}}},
       {{{178, -17}, {179.5, -17.5}, {180, -17.75}},
        {{-180, -17.75}, {-179.5, -18}, {-178, -18.5}}},
       {0, 0},
       "eastward: the part before ends at 180, the next starts at -180"},
      {{{{1, 1}, {2, 2}}, {{-179, 0}, {179, 2}, {-179, 4}}},
       {{{1, 1}, {2, 2}},
        {{-179, 0}, {-180, 1}},
        {{180, 1}, {179, 2}, {180, 3}},
        {{-180, 3}, {-179, 4}}},
       {0, 1, 1, 1},
       "westward and back: each part knows its line"},
      {{{{180, 5}, {-179, 6}}},
       {{{-180, 5}, {-179, 6}}},
       {0},
       "a point on the meridian is not doubled, and no one-point part is left"},
      {{{{179, 5}, {-180, 6}}, {{7, 7}}},
       {{{179, 5}, {180, 6}}, {{7, 7}}},
       {0, 1},
       "nor at the end; a one-point line stays"},
  };
  for (const Case& c : cases) {
    const Polylines in = MakeLines(c.in);
    geometry::MeridianSplit split;
    ASSERT_TRUE(geometry::SplitAtMeridian(in.lon, in.lat, in.starts, split)) << c.why;
    Polylines out;
    // Only the coordinates and starts are copied, so ListLines can read the parts.
    out.lon = split.lon, out.lat = split.lat, out.starts = split.starts;
    EXPECT_EQ(ListLines(out), c.out) << c.why;
    EXPECT_EQ(split.line_of, c.line_of) << c.why;
  }
  // Nothing here needs splitting, so false is returned: 170 to -10 is exactly half a turn and is
  // kept as stored, and ±1e7 are far longitudes left alone.
  const Polylines plain = MakeLines({{{170, 0}, {-10, 0}, {170, 1}}, {{1e7, 0}, {-1e7, 0}}});
  geometry::MeridianSplit split;
  EXPECT_FALSE(geometry::SplitAtMeridian(plain.lon, plain.lat, plain.starts, split))
      << "steps of exactly half a turn, and far longitudes, stay";
}

}  // namespace
