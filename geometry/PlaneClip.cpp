/*
 * Cuts segments to an upright rectangle by Liang-Barsky. Each of the four edges bounds the
 * parameter t, raising t0 where the segment enters and lowering t1 where it leaves.
 */
#include "geometry/PlaneClip.h"

#include <algorithm>

namespace geometry {

bool ClipSegmentToRectangle(const PlaneRectangle& box, double a[2], double b[2], bool& cut_start,
                            bool& cut_end) {
  const double dx = b[0] - a[0], dy = b[1] - a[1];
  const double p[4] = {-dx, dx, -dy, dy};
  // q[k] is how far a lies inside edge k; a segment parallel to that edge (p[k] zero) with q[k]
  // negative lies wholly outside.
  const double q[4] = {a[0] - box.left, box.right - a[0], a[1] - box.top, box.bottom - a[1]};
  double t0 = 0, t1 = 1;
  for (int k = 0; k < 4; ++k) {
    if (p[k] == 0) {
      if (q[k] < 0) return false;
      continue;
    }
    const double t = q[k] / p[k];
    if (p[k] < 0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
  }
  if (t0 > t1) return false;
  cut_start = t0 > 0;
  cut_end = t1 < 1;
  const double start[2] = {a[0] + t0 * dx, a[1] + t0 * dy};
  b[0] = a[0] + t1 * dx, b[1] = a[1] + t1 * dy;
  a[0] = start[0], a[1] = start[1];
  return true;
}

bool InsideRectangle(const PlaneRectangle& box, const double at[2]) {
  return at[0] >= box.left && at[0] <= box.right && at[1] >= box.top && at[1] <= box.bottom;
}

}  // namespace geometry
