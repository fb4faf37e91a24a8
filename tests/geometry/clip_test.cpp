// Boxes as typed, and clipping to a box, its longitudes taken modulo 360:
// where lines are cut, which points are new, that every point inside stays
// and every point written lies in the box, and that a step across the 180th
// meridian runs the short way.

#include "geometry/Clip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>

#include "LineBuilding.h"
#include "geometry/Box.h"

using geometry::AddPolylinePoint;
using geometry::ClipPolylines;
using geometry::GeoBox;
using geometry::InsideGeoBox;
using geometry::kNewPoint;
using geometry::PolylineEnd;
using geometry::Polylines;
using geometry::StartPolyline;

namespace {

using geometry::GeoBox;

// A failure shows the error text through EXPECT_TRUE but does not stop the test, and the box is
// returned either way.
GeoBox Box(double west, double south, double east, double north) {
  GeoBox box;
  std::string error;
  EXPECT_TRUE(geometry::MakeGeoBox(west, south, east, north,
                                   geometry::BoxOrder::kWestSouthEastNorth, box, error))
      << error;
  return box;
}

// One clipping example: the box's four numbers in west, south, east, north order, the input lines,
// the lines expected out, and the message shown on a mismatch.
struct ClipCase {
  GeoBox box;
  std::vector<PointList> in;
  std::vector<PointList> out;
  const char* why;
};

// Tracing the 179.5..185 case: 179 to -179 runs 2 degrees east, so it meets 179.5 a quarter of the
// way along, at latitude 0.5. -179 is 181 and stays. -170 is 190, past 185, so the cut falls at
// 185, which is written back as -175 to stay within -180..180.
const ClipCase kClipCases[] = {
    {{0, 0, 10, 10},
     {{{-5, 5}, {5, 5}, {5, 8}}},
     {{{0, 5}, {5, 5}, {5, 8}}},
     "entering by the west edge adds the crossing point on it"},
    {{0, 0, 10, 10},
     {{{2, 2}, {2, 12}, {4, 12}, {4, 2}}},
     {{{2, 2}, {2, 10}}, {{4, 10}, {4, 2}}},
     "leaving and coming back gives two lines"},
    {{0, 0, 10, 10},
     {{{-5, 5}, {0, 5}, {5, 5}}},
     {{{0, 5}, {5, 5}}},
     "a point on the edge is kept, not doubled by a crossing"},
    {{0, 0, 10, 10}, {{{-1, 9}, {1, 11}}}, {}, "a line touching only the corner gives nothing"},
    {{0, 0, 10, 10}, {{{1, 1}}, {{20, 20}}}, {{{1, 1}}}, "a one-point line inside stays"},
    {{0, 0, 10, 10},
     {{{5, 5}, {15, 5}, {15, 8}, {5, 8}, {5, 5}}},
     {{{10, 8}, {5, 8}, {5, 5}, {10, 5}}},
     "a ring cut once stays one line through its first point"},
    {{150, -50, 210, 0},
     {{{-175, -10}, {-170, -10}}},
     {{{-175, -10}, {-170, -10}}},
     "across 180: longitude -170 lies in 150..210 and keeps its value"},
    {{150, -50, 210, 0},
     {{{-155, -10}, {-145, -10}}},
     {{{-155, -10}, {-150, -10}}},
     "across 180: the east edge is crossed at -150, where the line is"},
    {{170, -10, 190, 10},
     {{{179, 0}, {-179, 0}}},
     {{{179, 0}, {-179, 0}}},
     "a step from 179 to -179 runs 2 degrees east, the short way, inside the box"},
    {{179.5, -10, 185, 10},
     {{{170, 0}, {179, 0}, {-179, 2}, {-170, 2}}},
     {{{179.5, 0.5}, {-179, 2}, {-175, 2}}},
     "a step across 180 enters the box on its way east; new points lie in -180..180"},
    {{175, -10, 179.5, 10},
     {{{-170, 2}, {-179, 2}, {179, 0}, {170, 0}}},
     {{{179.5, 0.5}, {179, 0}, {175, 0}}},
     "and on its way west"},
    {{0, -10, 10, 10},
     {{{5, 0}, {-355, 0}, {-345, 0}}},
     {{{5, 0}, {-355, 0}, {-350, 0}}},
     "longitudes a turn apart are one place: the short way stays put"},
    {{175, -10, 185, 10},
     {{{1, 0}, {-179, 0}}},
     {{{-175, 0}, {-179, 0}}},
     "exactly 180 apart is no step across: from 1 to -179 runs west as stored"},
    {{-180, 0, 180, 10},
     {{{500, 5}, {500, 15}}},
     {{{500, 5}, {500, 10}}},
     "a box 360 degrees wide cuts latitudes only"},
};

TEST(Clip, CutsAtTheEdges) {
  for (const ClipCase& c : kClipCases) {
    // The typed numbers go through MakeGeoBox, so each case's box is built the way the library
    // builds any box.
    const GeoBox box = Box(c.box.west, c.box.south, c.box.east, c.box.north);
    std::string error;
    Polylines out;
    // An ASSERT inside the loop ends the whole test at the first case the clip refuses.
    ASSERT_TRUE(ClipPolylines(MakeLines(c.in), box, out, error)) << c.why;
    EXPECT_EQ(ListLines(out), c.out) << c.why;
  }
}

TEST(Clip, NewPointsAreMarkedAndKeptPointsKeepTheirNumbers) {
  const GeoBox box = Box(0, 0, 10, 10);
  std::string error;
  Polylines out;
  ASSERT_TRUE(ClipPolylines(MakeLines({{{-5, 5}, {5, 5}, {5, 15}}}), box, out, error));
  // The input points are numbered 0, 1 and 2. Only (5,5), number 1, lies inside, and the crossings
  // at (0,5) and (5,10) are new.
  EXPECT_EQ(out.origin, (std::vector<std::int64_t>{kNewPoint, 1, kNewPoint}));
}

// Both orders, told by the separator; longitudes modulo 360; the message of
// a refusal names the order the numbers were read in.
TEST(Box, TextIsReadInTheOrderItsSeparatorTells) {
  struct BoxCase {
    const char* text;
    const char* error;  // empty: read
    GeoBox box;
  };
  // Slashes read W/E/S/N, so "-10/10/0/5" gives west -10, east 10, south 0, north 5. East -150
  // after west 150 comes out as 210. In "370,-10,10,10" the two longitudes are one place a turn
  // apart, and the box is the full turn 10..370, yet "10,0,10,5" is refused. "0,-10,1000,10" keeps
  // a width of more than a turn at 360.
  const BoxCase cases[] = {
      {"-10,0,10,5", "", {-10, 0, 10, 5}},
      {"-10/10/0/5", "", {-10, 0, 10, 5}},
      {"150,-50,-150,0", "", {150, -50, 210, 0}},
      {"150,-50,210,0", "", {150, -50, 210, 0}},
      {"150/-150/-50/0", "", {150, -50, 210, 0}},
      {"370,-10,10,10", "", {10, -10, 370, 10}},
      {"10,-10,370,10", "", {10, -10, 370, 10}},
      {"0,-10,1000,10", "", {0, -10, 360, 10}},
      {"-180,-90,180,90", "", {-180, -90, 180, 90}},
      {"190.5,0,200,1", "", {190.5, 0, 200, 1}},
      {"1e300,0,2,1", "", {0, 0, 2, 1}},
      {"1000,0,0,1", "", {-80, 0, 0, 1}},
      {"150,-150,-50,0",
       "read as W,S,E,N: south -150 lies outside -90..90; W/E/S/N takes slashes",
       {}},
      {"0/10/5/1", "read as W/E/S/N: south 5 must lie below north 1; W,S,E,N takes commas", {}},
      {"0,5,10,5", "read as W,S,E,N: south 5 must lie below north 5", {}},
      {"10,0,10,5", "read as W,S,E,N: west and east are the same longitude 10", {}},
      {"0,0,5", "wants four numbers", {}},
      {"0,0/5,1", "wants four numbers", {}},
      {"0,0,inf,1", "wants four numbers", {}},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.text);
    GeoBox box;
    std::string error;
    const bool read = geometry::ParseGeoBox(c.text, box, error);
    // An empty expected message means the text must be read, and any other means it must be
    // refused.
    EXPECT_EQ(read, *c.error == '\0') << error;
    if (!read) {
      // rfind at position 0 checks that the message starts with the expected text, so more text
      // may follow it.
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
      continue;
    }
    EXPECT_EQ(box.west, c.box.west);
    EXPECT_EQ(box.south, c.box.south);
    EXPECT_EQ(box.east, c.box.east);
    EXPECT_EQ(box.north, c.box.north);
  }
}

TEST(Box, FoldedRunsSplitAtTheMeridian) {
  // The box 190..200 folds into one run, -170..-160.
  const geometry::LongitudeRuns one = geometry::FoldedLongitudeRuns(Box(190, 0, 200, 1));
  EXPECT_EQ(one.count, 1);
  EXPECT_EQ(one.west[0], -170);
  EXPECT_EQ(one.east[0], -160);
  // 150..210 reaches past 180, so it folds into two runs, 150..180 and -180..-150.
  const geometry::LongitudeRuns two = geometry::FoldedLongitudeRuns(Box(150, 0, -150, 1));
  ASSERT_EQ(two.count, 2);
  EXPECT_EQ(two.west[0], 150);
  EXPECT_EQ(two.east[0], 180);
  EXPECT_EQ(two.west[1], -180);
  EXPECT_EQ(two.east[1], -150);
  // A full turn folds into the single run -180..180.
  const geometry::LongitudeRuns all = geometry::FoldedLongitudeRuns(Box(10, 0, 10 + 360, 1));
  EXPECT_EQ(all.count, 1);
  EXPECT_EQ(all.west[0], -180);
  EXPECT_EQ(all.east[0], 180);
}

// Random lines against boxes whose edges are not binary fractions, with
// points often exactly on an edge value: every input point inside comes
// out with its number, and every point that comes out lies in the box,
// a new one exactly on an edge.
TEST(Clip, EveryPointInsideStaysAndEveryPointWrittenIsInside) {
  // A fixed seed makes every run draw the same lines.
  std::mt19937_64 random(20240611);
  const GeoBox boxes[] = {Box(0.1, -0.7, 0.3, 0.9), Box(170.3, -10.1, 190.7, 10.3),
                          Box(-30.7, 1.1, 300.9, 2.3)};
  for (const GeoBox& box : boxes) {
    std::string error;
    // Each edge also appears a turn away, so points fall exactly on an edge under either way of
    // writing its longitude.
    const double edges_x[] = {box.west, box.east, box.east - 360, box.west + 360};
    const double edges_y[] = {box.south, box.north};
    // Longitudes reach 400 degrees past either edge, more than a turn, so points also land in
    // other turns of the box's longitudes.
    std::uniform_real_distribution<double> lon(box.west - 400, box.east + 400);
    std::uniform_real_distribution<double> lat(box.south - 2, box.north + 2);
    std::uniform_int_distribution<int> pick(0, 9);
    Polylines in;
    for (int line = 0; line < 200; ++line) {
      StartPolyline(in);
      double x = lon(random), y = lat(random);
      for (int i = 0; i < 20; ++i) {
        const int p = pick(random);
        // Two draws in ten snap x onto an edge value, and one in ten snaps y onto south or north.
        if (p < 2) x = edges_x[pick(random) % 4];
        if (p == 2) y = edges_y[pick(random) % 2];
        AddPolylinePoint(in, x, y, static_cast<std::int64_t>(in.lon.size()));
        // lon minus west spans -400 up to the box's width plus 400. For the 0.1..0.3 box, x
        // therefore moves by about -8 to +8 degrees per step. y is drawn anew each time.
        x += (lon(random) - box.west) / 50, y = lat(random);
      }
    }
    Polylines out;
    ASSERT_TRUE(ClipPolylines(in, box, out, error));
    // These are the numbers of the input points that came out; a new point adds only kNewPoint.
    std::set<std::int64_t> kept(out.origin.begin(), out.origin.end());
    for (std::size_t i = 0; i < in.lon.size(); ++i) {
      if (!InsideGeoBox(box, in.lon[i], in.lat[i])) continue;
      // A point inside whose neighbours both lie outside and that only
      // touches the box's edge is a one-point part, dropped.
      const bool alone = !kept.count(static_cast<std::int64_t>(i));
      if (alone) {
        // Only the exact values in edges_x count as an edge longitude here, while the check on new
        // points below works modulo 360.
        const bool on_edge =
            in.lat[i] == box.south || in.lat[i] == box.north ||
            std::find(std::begin(edges_x), std::end(edges_x), in.lon[i]) != std::end(edges_x);
        EXPECT_TRUE(on_edge) << "point " << i << " inside but lost";
      }
    }
    for (std::size_t j = 0; j < out.lon.size(); ++j) {
      EXPECT_TRUE(InsideGeoBox(box, out.lon[j], out.lat[j])) << out.lon[j] << " " << out.lat[j];
      if (out.origin[j] == kNewPoint) {
        // A new point counts as on an edge when it is within 1e-9 of that edge modulo 360. The
        // remainder is near 0, or near 360 when rounding leaves it just under a turn, as when
        // 190.7 is written as -169.3.
        const bool on_edge =
            out.lat[j] == box.south || out.lat[j] == box.north ||
            std::fmod(std::fabs(out.lon[j] - box.west), 360.0) < 1e-9 ||
            std::fmod(std::fabs(out.lon[j] - box.east), 360.0) < 1e-9 ||
            std::fabs(std::fmod(std::fabs(out.lon[j] - box.west), 360.0) - 360) < 1e-9 ||
            std::fabs(std::fmod(std::fabs(out.lon[j] - box.east), 360.0) - 360) < 1e-9;
        EXPECT_TRUE(on_edge) << out.lon[j] << " " << out.lat[j];
      }
    }
    for (std::size_t k = 0; k < out.starts.size(); ++k) {
      // Every input line has twenty points, so no one-point part may appear here.
      EXPECT_GE(PolylineEnd(out, k) - out.starts[k], 2u);
    }
  }
}

TEST(Clip, RefusesLongitudesFarPastTheGlobe) {
  const GeoBox box = Box(0, 0, 10, 10);
  Polylines out;
  std::string error;
  // A longitude of 2e6 degrees makes the clip return false instead of writing lines.
  EXPECT_FALSE(ClipPolylines(MakeLines({{{1, 1}, {2e6, 1}}}), box, out, error));
  // Only the presence of 1000000 in the message is checked, not the rejected value 2e6 itself.
  EXPECT_NE(error.find("1000000"), std::string::npos);
}

}  // namespace
