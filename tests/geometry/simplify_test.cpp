// Simplification: the point budget, the Douglas-Peucker tolerance and its
// largest deviation, both methods against plain reference versions, ends
// kept, and rings that stay simple.

#include "geometry/Simplify.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>

#include "LineBuilding.h"
#include "geometry/Measure.h"

using geometry::AddPolylinePoint;
using geometry::DropShortestLinesForBudget;
using geometry::DropShortPolylines;
using geometry::FewestPointsKept;
using geometry::PolylineEnd;
using geometry::PolylineLengthKm;
using geometry::Polylines;
using geometry::SimplifyGoal;
using geometry::SimplifyMethod;
using geometry::SimplifyPolylines;
using geometry::StartPolyline;

namespace {

// Lines whose longitudes only grow: no subset of their points can cross
// itself, so no removal is ever refused and the result must be the plain
// algorithm's.
Polylines RisingLines(std::uint64_t seed, int count, int points) {
  std::mt19937_64 random(seed);
  std::normal_distribution<double> step(0, 1);
  Polylines lines;
  for (int k = 0; k < count; ++k) {
    StartPolyline(lines);
    double x = k * 1000.0, y = 0;
    for (int i = 0; i < points; ++i) {
      x += 0.1 + std::fabs(step(random));
      y += step(random);
      AddPolylinePoint(lines, x, y, static_cast<std::int64_t>(lines.lon.size()));
    }
  }
  return lines;
}

double Distance(const Polylines& l, std::size_t p, std::size_t a, std::size_t b) {
  const double dx = l.lon[b] - l.lon[a], dy = l.lat[b] - l.lat[a];
  const double px = l.lon[p] - l.lon[a], py = l.lat[p] - l.lat[a];
  const double length2 = dx * dx + dy * dy;
  const double t = length2 > 0 ? std::clamp((px * dx + py * dy) / length2, 0.0, 1.0) : 0;
  return std::hypot(px - t * dx, py - t * dy);
}

// Textbook Douglas-Peucker, recursive: the points it keeps, by number.
void ReferenceDp(const Polylines& l, std::size_t a, std::size_t b, double tolerance,
                 std::vector<std::int64_t>& kept) {
  if (b - a < 2) return;
  std::size_t far = a + 1;
  double distance = -1;
  for (std::size_t i = a + 1; i < b; ++i) {
    if (Distance(l, i, a, b) > distance) distance = Distance(l, i, a, b), far = i;
  }
  if (distance <= tolerance) return;
  ReferenceDp(l, a, far, tolerance, kept);
  kept.push_back(static_cast<std::int64_t>(far));
  ReferenceDp(l, far, b, tolerance, kept);
}

// Textbook Visvalingam-Whyatt over all lines, one removal at a time by a
// full search: smallest effective area first (ties: lowest number), a
// neighbour's area never below the area just removed.
std::vector<std::int64_t> ReferenceVw(const Polylines& l, std::size_t keep) {
  const std::size_t n = l.lon.size();
  std::vector<std::int64_t> prev(n, -1), next(n, -1);
  std::vector<double> area(n, HUGE_VAL);
  auto triangle = [&](std::int64_t a, std::int64_t b, std::int64_t c) {
    return std::fabs((l.lon[b] - l.lon[a]) * (l.lat[c] - l.lat[a]) -
                     (l.lon[c] - l.lon[a]) * (l.lat[b] - l.lat[a])) /
           2;
  };
  for (std::size_t k = 0; k < l.starts.size(); ++k) {
    for (std::size_t i = l.starts[k]; i < PolylineEnd(l, k); ++i) {
      if (i > l.starts[k]) prev[i] = static_cast<std::int64_t>(i - 1);
      if (i + 1 < PolylineEnd(l, k)) next[i] = static_cast<std::int64_t>(i + 1);
    }
  }
  std::vector<bool> live(n, true);
  for (std::size_t i = 0; i < n; ++i)
    if (prev[i] >= 0 && next[i] >= 0) area[i] = triangle(prev[i], i, next[i]);
  for (std::size_t count = n; count > keep; --count) {
    std::int64_t best = -1;
    for (std::size_t i = 0; i < n; ++i) {
      if (live[i] && prev[i] >= 0 && next[i] >= 0 && (best < 0 || area[i] < area[best])) best = i;
    }
    const std::int64_t p = prev[best], q = next[best];
    live[best] = false;
    next[p] = q, prev[q] = p;
    for (std::int64_t r : {p, q}) {
      if (prev[r] >= 0 && next[r] >= 0)
        area[r] = std::max(triangle(prev[r], r, next[r]), area[best]);
    }
  }
  std::vector<std::int64_t> kept;
  for (std::size_t i = 0; i < n; ++i)
    if (live[i]) kept.push_back(static_cast<std::int64_t>(i));
  return kept;
}

TEST(Simplify, DouglasPeuckerToleranceIsTheTextbookOneAndItsLargestDeviation) {
  for (double tolerance : {0.5, 2.0, 8.0}) {
    Polylines lines = RisingLines(7, 5, 300);
    const Polylines input = lines;
    std::vector<std::int64_t> expected;
    for (std::size_t k = 0; k < input.starts.size(); ++k) {
      const std::size_t a = input.starts[k], b = PolylineEnd(input, k) - 1;
      expected.push_back(static_cast<std::int64_t>(a));
      ReferenceDp(input, a, b, tolerance, expected);
      expected.push_back(static_cast<std::int64_t>(b));
    }
    SimplifyGoal goal;
    goal.tolerance = tolerance;
    std::string error;
    ASSERT_TRUE(SimplifyPolylines(lines, SimplifyMethod::kDouglasPeucker, goal, error));
    EXPECT_EQ(lines.origin, expected) << "tolerance " << tolerance;
    // Every point taken out lies within the tolerance of the segment that
    // replaced it.
    double largest = 0;
    for (std::size_t j = 0; j + 1 < lines.origin.size(); ++j) {
      const std::size_t a = lines.origin[j], b = lines.origin[j + 1];
      if (input.lon[b] < input.lon[a]) continue;  // the next line
      for (std::size_t i = a + 1; i < b; ++i) largest = std::max(largest, Distance(input, i, a, b));
    }
    EXPECT_LE(largest, tolerance);
    EXPECT_GT(largest, tolerance / 4) << "the tolerance was hardly used";
  }
}

TEST(Simplify, BudgetIsMetExactlyAndVisvalingamMatchesTheTextbook) {
  for (std::size_t keep : {40u, 200u, 999u}) {
    Polylines lines = RisingLines(11, 4, 250);
    const std::vector<std::int64_t> expected = ReferenceVw(lines, keep);
    SimplifyGoal goal;
    goal.budget = true;
    goal.keep_points = keep;
    std::string error;
    ASSERT_TRUE(SimplifyPolylines(lines, SimplifyMethod::kVisvalingamWhyatt, goal, error));
    EXPECT_EQ(lines.origin, expected) << "keep " << keep;
    Polylines dp = RisingLines(11, 4, 250);
    ASSERT_TRUE(SimplifyPolylines(dp, SimplifyMethod::kDouglasPeucker, goal, error));
    EXPECT_EQ(dp.lon.size(), keep);
  }
}

// Segments a-b and c-d meet (touching counts).
bool SegmentsMeet(const PointList& p, std::size_t a, std::size_t b, std::size_t c, std::size_t d) {
  auto orient = [&](std::size_t i, std::size_t j, std::size_t k) {
    const double v = (p[j].first - p[i].first) * (p[k].second - p[i].second) -
                     (p[j].second - p[i].second) * (p[k].first - p[i].first);
    return (v > 0) - (v < 0);
  };
  const int o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
  if (o1 != o2 && o3 != o4) return true;
  auto on = [&](std::size_t i, std::size_t j, std::size_t k) {
    return std::min(p[i].first, p[j].first) <= p[k].first &&
           p[k].first <= std::max(p[i].first, p[j].first) &&
           std::min(p[i].second, p[j].second) <= p[k].second &&
           p[k].second <= std::max(p[i].second, p[j].second);
  };
  return (o1 == 0 && on(a, b, c)) || (o2 == 0 && on(a, b, d)) || (o3 == 0 && on(c, d, a)) ||
         (o4 == 0 && on(c, d, b));
}

// A closed ring is simple when no two of its segments meet except
// neighbours at their shared point.
bool RingIsSimple(const PointList& ring) {
  const std::size_t n = ring.size() - 1;  // segments
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      const bool neighbours = j == i + 1 || (i == 0 && j == n - 1);
      if (neighbours) continue;
      if (SegmentsMeet(ring, i, i + 1, j, j + 1)) return false;
    }
  }
  return true;
}

// A ring along a thin spiral strip: out along one arm, back along the
// other, half a degree apart. Cutting the corners of one arm lays the new
// segments across the other, which only the check against the ring's own
// points prevents.
PointList SpiralRing(double cx, double turns, int points_per_arm) {
  PointList outer, inner;
  for (int i = 0; i < points_per_arm; ++i) {
    const double angle = 2 * std::numbers::pi * turns * i / (points_per_arm - 1);
    const double r = 10 - angle;
    outer.emplace_back(cx + r * std::cos(angle), r * std::sin(angle));
    inner.emplace_back(cx + (r - 0.5) * std::cos(angle), (r - 0.5) * std::sin(angle));
  }
  PointList ring = outer;
  ring.insert(ring.end(), inner.rbegin(), inner.rend());
  ring.push_back(ring.front());
  return ring;
}

TEST(Simplify, RingsStaySimpleAndKeepTheirEnds) {
  const std::vector<PointList> rings = {SpiralRing(0, 1.2, 200), SpiralRing(40, 1.4, 300)};
  for (const PointList& ring : rings) ASSERT_TRUE(RingIsSimple(ring));
  struct Goal {
    SimplifyMethod method;
    SimplifyGoal goal;
  };
  const Goal goals[] = {
      {SimplifyMethod::kVisvalingamWhyatt, {true, 30, 0}},
      {SimplifyMethod::kDouglasPeucker, {true, 30, 0}},
      {SimplifyMethod::kVisvalingamWhyatt, {false, 0, 3.0}},
      {SimplifyMethod::kDouglasPeucker, {false, 0, 1.5}},
  };
  for (const Goal& g : goals) {
    Polylines lines = MakeLines(rings);
    std::string error;
    ASSERT_TRUE(SimplifyPolylines(lines, g.method, g.goal, error)) << error;
    if (g.goal.budget) {
      EXPECT_EQ(lines.lon.size(), g.goal.keep_points);
    }
    const std::vector<PointList> out = ListLines(lines);
    ASSERT_EQ(out.size(), rings.size());
    for (std::size_t k = 0; k < out.size(); ++k) {
      EXPECT_EQ(out[k].front(), rings[k].front());
      EXPECT_EQ(out[k].back(), rings[k].back());
      EXPECT_TRUE(RingIsSimple(out[k])) << "ring " << k << " method " << static_cast<int>(g.method)
                                        << " points " << out[k].size();
    }
  }
}

TEST(Simplify, ABudgetBelowTheEndPointsIsRefusedAndTheLinesStay) {
  // An open line needs its two ends, a closed ring four points, a lone point
  // one. In the ring (1,1) and (0,1) tie at 0.25 and the first goes first.
  Polylines lines = MakeLines(
      {{{0, 0}, {1, 1}, {2, 0}}, {{0, 0}, {1, 0}, {1, 1}, {0.5, 2}, {0, 1}, {0, 0}}, {{5, 5}}});
  EXPECT_EQ(FewestPointsKept(lines), 7u);
  const Polylines before = lines;
  SimplifyGoal goal;
  goal.budget = true;
  goal.keep_points = 6;
  std::string error;
  EXPECT_FALSE(SimplifyPolylines(lines, SimplifyMethod::kVisvalingamWhyatt, goal, error));
  EXPECT_NE(error.find("7"), std::string::npos) << error;
  EXPECT_EQ(lines.origin, before.origin);
  goal.keep_points = 7;
  ASSERT_TRUE(SimplifyPolylines(lines, SimplifyMethod::kVisvalingamWhyatt, goal, error));
  EXPECT_EQ(ListLines(lines), (std::vector<PointList>{
                                  {{0, 0}, {2, 0}}, {{0, 0}, {1, 0}, {0.5, 2}, {0, 0}}, {{5, 5}}}));
}

// A budget below the lines' ends is met by dropping whole lines, the
// shortest first; of two of one length the later goes.
TEST(Simplify, ABudgetBelowTheEndsDropsTheShortestLinesFirst) {
  Polylines lines = MakeLines({{{0, 0}, {3, 0}},
                               {{0, 1}, {1, 1}},
                               {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}},
                               {{5, 5}},
                               {{0, -1}, {1, -1}},
                               {{0, 3}, {0.5, 3}, {2, 3}}});
  EXPECT_EQ(FewestPointsKept(lines), 13u);
  EXPECT_EQ(DropShortestLinesForBudget(lines, 13), 0u);
  EXPECT_EQ(DropShortestLinesForBudget(lines, 10), 2u);
  EXPECT_EQ(lines.lat[2], 1) << "the line at latitude 1 stays, the later one at -1 went";
  EXPECT_EQ(DropShortestLinesForBudget(lines, 8), 1u);
  EXPECT_EQ(ListLines(lines), (std::vector<PointList>{{{0, 0}, {3, 0}},
                                                      {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}},
                                                      {{0, 3}, {0.5, 3}, {2, 3}}}));
  EXPECT_EQ(FewestPointsKept(lines), 8u);
}

// Ranks read a step across the 180th meridian the short way: the corner
// at 179.5 is a small bend in a two-degree line, not the tip of a triangle
// round the world.
TEST(Simplify, StepsAcrossTheMeridianRankTheShortWay) {
  const SimplifyMethod methods[] = {SimplifyMethod::kVisvalingamWhyatt,
                                    SimplifyMethod::kDouglasPeucker};
  for (SimplifyMethod method : methods) {
    Polylines lines = MakeLines({{{179, 0}, {179.5, 1}, {-179.5, 0}}, {{0, 0}, {0.5, 1}, {2, 0}}});
    SimplifyGoal goal;
    goal.tolerance = 1;
    std::string error;
    ASSERT_TRUE(SimplifyPolylines(lines, method, goal, error));
    EXPECT_EQ(ListLines(lines),
              (std::vector<PointList>{{{179, 0}, {-179.5, 0}}, {{0, 0}, {2, 0}}}));
  }
}

// Coordinates near the end of the double range: areas and distances of
// their differences overflow unless scaled; a point off the line is no
// less a corner, and a point on it goes.
TEST(Simplify, HugeCoordinatesRankWithoutOverflow) {
  const double big = 1.5e308;
  const SimplifyMethod methods[] = {SimplifyMethod::kVisvalingamWhyatt,
                                    SimplifyMethod::kDouglasPeucker};
  for (SimplifyMethod method : methods) {
    Polylines lines =
        MakeLines({{{-big, 0}, {0, 1e300}, {big, 0}}, {{-big, -big}, {0, 0}, {big, big}}});
    SimplifyGoal goal;
    std::string error;
    ASSERT_TRUE(SimplifyPolylines(lines, method, goal, error));
    EXPECT_EQ(ListLines(lines), (std::vector<PointList>{{{-big, 0}, {0, 1e300}, {big, 0}},
                                                        {{-big, -big}, {big, big}}}));
    goal.budget = true;
    goal.keep_points = 4;
    ASSERT_TRUE(SimplifyPolylines(lines, method, goal, error)) << error;
    EXPECT_EQ(lines.lon.size(), 4u);
  }
}

TEST(MinLength, DropsLinesShorterThanTheKilometres) {
  // One degree along the equator is 111.195 km on the mean sphere.
  Polylines lines =
      MakeLines({{{0, 0}, {1, 0}}, {{10, 0}, {10.5, 0}, {11, 0}}, {{20, 0}}, {{30, 0}, {30, 0.8}}});
  EXPECT_NEAR(PolylineLengthKm(lines, 0), 111.195, 0.001);
  DropShortPolylines(lines, 100);
  EXPECT_EQ(ListLines(lines),
            (std::vector<PointList>{{{0, 0}, {1, 0}}, {{10, 0}, {10.5, 0}, {11, 0}}}));
  EXPECT_EQ(lines.origin, (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
}

}  // namespace
