// Clipping to a box, its longitudes taken modulo 360: where lines are cut,
// which points are new, and that every point inside stays and every point
// written lies in the box.

#include "geometry/Clip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>

#include "LineBuilding.h"

namespace {

struct ClipCase {
  ClipBox box;
  std::vector<PointList> in;
  std::vector<PointList> out;
  const char* why;
};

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
     {{{179, 0}, {170, 0}}, {{-170, 0}, {-179, 0}}},
     "a stored segment from 179 to -179 runs 358 degrees west, through both edges"},
    {{-180, 0, 180, 10},
     {{{500, 5}, {500, 15}}},
     {{{500, 5}, {500, 10}}},
     "a box 360 degrees wide cuts latitudes only"},
};

TEST(Clip, CutsAtTheEdges) {
  for (const ClipCase& c : kClipCases) {
    ClipBox box = c.box;
    std::string error;
    ASSERT_TRUE(NormaliseClipBox(box, error)) << c.why;
    Polylines out;
    ASSERT_TRUE(ClipPolylines(MakeLines(c.in), box, out, error)) << c.why;
    EXPECT_EQ(ListLines(out), c.out) << c.why;
  }
}

TEST(Clip, NewPointsAreMarkedAndKeptPointsKeepTheirNumbers) {
  ClipBox box{0, 0, 10, 10};
  std::string error;
  Polylines out;
  ASSERT_TRUE(ClipPolylines(MakeLines({{{-5, 5}, {5, 5}, {5, 15}}}), box, out, error));
  EXPECT_EQ(out.origin, (std::vector<std::int64_t>{kNewPoint, 1, kNewPoint}));
}

TEST(Clip, BoxesAreReadOrRefused) {
  struct BoxCase {
    ClipBox box;
    bool good;
    double east;
    const char* why;
  };
  const BoxCase cases[] = {
      {{150, -50, -150, 0}, true, 210, "west above east runs across 180"},
      {{-10, 0, 10, 5}, true, 10, "an ordinary box stays"},
      {{0, 5, 10, 5}, false, 0, "south equal to north"},
      {{10, 0, 10, 5}, false, 0, "west equal to east"},
      {{0, 0, INFINITY, 5}, false, 0, "not finite"},
  };
  for (const BoxCase& c : cases) {
    ClipBox box = c.box;
    std::string error;
    EXPECT_EQ(NormaliseClipBox(box, error), c.good) << c.why;
    if (c.good) {
      EXPECT_EQ(box.east, c.east) << c.why;
    }
  }
}

// Random lines against boxes whose edges are not binary fractions, with
// points often exactly on an edge value: every input point inside comes
// out with its number, and every point that comes out lies in the box,
// a new one exactly on an edge.
TEST(Clip, EveryPointInsideStaysAndEveryPointWrittenIsInside) {
  std::mt19937_64 random(20240611);
  const ClipBox boxes[] = {
      {0.1, -0.7, 0.3, 0.9}, {170.3, -10.1, 190.7, 10.3}, {-30.7, 1.1, 300.9, 2.3}};
  for (ClipBox box : boxes) {
    std::string error;
    ASSERT_TRUE(NormaliseClipBox(box, error));
    const double edges_x[] = {box.west, box.east, box.east - 360, box.west + 360};
    const double edges_y[] = {box.south, box.north};
    std::uniform_real_distribution<double> lon(box.west - 400, box.east + 400);
    std::uniform_real_distribution<double> lat(box.south - 2, box.north + 2);
    std::uniform_int_distribution<int> pick(0, 9);
    Polylines in;
    for (int line = 0; line < 200; ++line) {
      StartPolyline(in);
      double x = lon(random), y = lat(random);
      for (int i = 0; i < 20; ++i) {
        const int p = pick(random);
        if (p < 2) x = edges_x[pick(random) % 4];
        if (p == 2) y = edges_y[pick(random) % 2];
        AddPolylinePoint(in, x, y, static_cast<std::int64_t>(in.lon.size()));
        x += (lon(random) - box.west) / 50, y = lat(random);
      }
    }
    Polylines out;
    ASSERT_TRUE(ClipPolylines(in, box, out, error));
    std::set<std::int64_t> kept(out.origin.begin(), out.origin.end());
    for (std::size_t i = 0; i < in.lon.size(); ++i) {
      if (!InsideClipBox(box, in.lon[i], in.lat[i])) continue;
      // A point inside whose neighbours both lie outside and that only
      // touches the box's edge is a one-point part, dropped.
      const bool alone = !kept.count(static_cast<std::int64_t>(i));
      if (alone) {
        const bool on_edge =
            in.lat[i] == box.south || in.lat[i] == box.north ||
            std::find(std::begin(edges_x), std::end(edges_x), in.lon[i]) != std::end(edges_x);
        EXPECT_TRUE(on_edge) << "point " << i << " inside but lost";
      }
    }
    for (std::size_t j = 0; j < out.lon.size(); ++j) {
      EXPECT_TRUE(InsideClipBox(box, out.lon[j], out.lat[j])) << out.lon[j] << " " << out.lat[j];
      if (out.origin[j] == kNewPoint) {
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
      EXPECT_GE(PolylineEnd(out, k) - out.starts[k], 2u);
    }
  }
}

TEST(Clip, RefusesLongitudesFarPastTheGlobe) {
  ClipBox box{0, 0, 10, 10};
  Polylines out;
  std::string error;
  EXPECT_FALSE(ClipPolylines(MakeLines({{{1, 1}, {2e6, 1}}}), box, out, error));
  EXPECT_NE(error.find("1000000"), std::string::npos);
}

}  // namespace
