#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zmtool/ViewScene.h"

// Simplified copies of zmtool view's scene, one per zoom level, so that a
// frame of the whole world does not draw a hundred points into every
// pixel. Points are only left out, never moved: a copy is the
// Douglas-Peucker line (geometry/DouglasPeucker.h) of every piece at a
// tolerance of half a pixel at the largest scale of its level, in the
// plane the frame is drawn in (longitude and Mercator ordinate, both in
// radians, for Mercator; the unit vectors in space for the globe, whose
// orthographic picture brings no two points closer than the chord between
// them). A point left out lies within half a pixel of the segment drawn in
// its place, so the picture is the exact one to within the rounding of a
// line to its pixels. Where a copy keeps most of the points, the points
// themselves are drawn; at the largest scales they always are.
//
// A level spans scales (pixels per radian) from a power of two to the
// next. The ranks every copy is read from are worked out once per
// projection, when first drawn; a level's copy when first drawn, and kept
// while the copies kept together hold no more entries than the scene has
// points (the least recently drawn goes first).

enum class ViewPlane { kMercator, kGlobe };

struct ViewCopy {
  int level = 0;
  ViewPlane plane = ViewPlane::kMercator;
  // Every point left out lies within this of the segment drawn in its
  // place: radians in the Mercator plane, or on the unit sphere.
  double tolerance = 0;
  bool exact = false;  // keeps so many points that the scene's are drawn
  // The points kept, piece by piece: piece k's are kept[start[k]] up to
  // kept[start[k + 1]], point numbers of the scene.
  std::vector<std::uint32_t> start;
  std::vector<std::uint32_t> kept;
  std::uint64_t last_use = 0;
};

class ViewSimplifier {
 public:
  // The copy to draw `scene` with at `scale`, or nullptr for the scene's
  // own points.
  const ViewCopy* CopyFor(const ViewScene& scene, ViewPlane plane, double scale);

  // What the copies kept hold, in entries (for the memory bound).
  std::size_t EntriesKept() const;

 private:
  // Each point's Douglas-Peucker rank, squared (the ends of the runs
  // infinite).
  const std::vector<float>& Ranks(const ViewScene& scene, ViewPlane plane);
  void Keep(ViewCopy copy, std::size_t budget);

  std::vector<float> ranks_[2];
  std::vector<ViewCopy> copies_;
  std::uint64_t uses_ = 0;
};
