#pragma once

namespace geometry {

// A segment cut to an upright rectangle of the plane: no longitudes, no
// turns of the globe, just x and y (a page's device units, say). Drawing
// cuts each segment to a margin around the page before the renderer sees
// it, whose fixed-point coordinates cannot hold a point a long way off.

struct PlaneRectangle {
  double left = 0, top = 0, right = 0, bottom = 0;  // left <= right, top <= bottom
};

// Cuts the segment a-b to the rectangle, edges included (Liang-Barsky).
// False when none of it is inside; else `a` and `b` are the ends of the
// part inside, and `cut_start` and `cut_end` tell which of them moved.
bool ClipSegmentToRectangle(const PlaneRectangle& box, double a[2], double b[2], bool& cut_start,
                            bool& cut_end);

bool InsideRectangle(const PlaneRectangle& box, const double at[2]);

}  // namespace geometry
