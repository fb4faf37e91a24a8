#pragma once

#include <cstdint>
#include <string>

#include "geometry/Polylines.h"

namespace geometry {

// Brings polylines down to fewer points by taking points out, never moving
// or adding one: every point left is an input point with its origin. The
// first and last point of every line stay, so lines that meet at their ends
// still meet; a closed ring keeps at least four points (a triangle), an open
// line its two ends. A removal that would make a line cross itself (a point
// of the same line inside or on the triangle the removal cuts off) is
// undone and the point kept, so a line that did not cross itself is not
// made to; this holds for open lines as for closed rings.
//
// The methods rank the points:
// - Visvalingam-Whyatt: a point's effective area, the area of the triangle
//   it forms with its two neighbours in square degrees (longitude times
//   latitude), never less than the area of a point taken out before it
//   next to it; the smallest goes first and the neighbours are ranked anew.
// - Douglas-Peucker: a point's distance in degrees from the segment between
//   the two points that enclose it when the line is split top-down at its
//   farthest points, never more than the distance of the split that made
//   that segment. Taking out every point of distance up to T gives the
//   Douglas-Peucker line of tolerance T: every point taken out lies within
//   T of the segment that replaces it.
enum class SimplifyMethod { kVisvalingamWhyatt, kDouglasPeucker };

struct SimplifyGoal {
  // With a budget the points go, smallest rank first, until at most
  // `keep_points` are left in all lines together; without one every point
  // whose rank is at most `tolerance` goes.
  bool budget = false;
  std::uint64_t keep_points = 0;
  double tolerance = 0;
};

// False with a message when the budget cannot be met: the ends of the lines
// (and the four points of each closed ring) need more points, or the
// removals left would all make a line cross itself. The lines are then
// left as they came.
bool SimplifyPolylines(Polylines& lines, SimplifyMethod method, const SimplifyGoal& goal,
                       std::string& error);

// The fewest points the lines can be brought down to: one for a one-point
// line, two for an open line, four for a closed ring.
std::uint64_t FewestPointsKept(const Polylines& lines);

// Makes a budget of `keep_points` reachable when the lines' ends alone
// need more (FewestPointsKept): drops whole lines, the shortest first
// (along great circles; of lines of one length the later first), until
// their ends fit. Returns how many lines went.
std::uint64_t DropShortestLinesForBudget(Polylines& lines, std::uint64_t keep_points);

}  // namespace geometry
