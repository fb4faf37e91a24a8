// Segments cut to a page's rectangle before the renderer sees them: which
// ends move, and a point far off the page (a longitude of 10^15 degrees
// drawn in device units) still gives the part of the line that crosses it.

#include <gtest/gtest.h>

#include "geometry/PlaneClip.h"

using geometry::ClipSegmentToRectangle;
using geometry::InsideRectangle;
using geometry::PlaneRectangle;

namespace {

struct SegmentCase {
  double a[2], b[2];
  bool inside;
  double cut_a[2], cut_b[2];
  bool cut_start, cut_end;
  const char* why;
};

const PlaneRectangle kPage = {0, 0, 100, 50};

const SegmentCase kCases[] = {
    {{10, 10}, {20, 20}, true, {10, 10}, {20, 20}, false, false, "wholly inside: nothing moves"},
    {{-10, 10}, {10, 10}, true, {0, 10}, {10, 10}, true, false, "the start moves to the edge"},
    {{50, 25}, {50, 75}, true, {50, 25}, {50, 50}, false, true, "the end moves to the bottom"},
    {{-50, 25}, {150, 25}, true, {0, 25}, {100, 25}, true, true, "both ends move"},
    {{-10, -10}, {-5, 60}, false, {}, {}, false, false, "wholly left of the page"},
    {{0, 60}, {100, 60}, false, {}, {}, false, false, "parallel below the page"},
    {{100, 0}, {200, 0}, true, {100, 0}, {100, 0}, false, true, "touching a corner counts"},
    {{50, 25}, {1e17, 25}, true, {50, 25}, {100, 25}, false, true, "a point far off the page"},
};

TEST(PlaneClip, SegmentsAreCutToThePage) {
  for (const SegmentCase& c : kCases) {
    double a[2] = {c.a[0], c.a[1]}, b[2] = {c.b[0], c.b[1]};
    bool cut_start = false, cut_end = false;
    ASSERT_EQ(ClipSegmentToRectangle(kPage, a, b, cut_start, cut_end), c.inside) << c.why;
    if (!c.inside) continue;
    EXPECT_DOUBLE_EQ(a[0], c.cut_a[0]) << c.why;
    EXPECT_DOUBLE_EQ(a[1], c.cut_a[1]) << c.why;
    EXPECT_DOUBLE_EQ(b[0], c.cut_b[0]) << c.why;
    EXPECT_DOUBLE_EQ(b[1], c.cut_b[1]) << c.why;
    EXPECT_EQ(cut_start, c.cut_start) << c.why;
    EXPECT_EQ(cut_end, c.cut_end) << c.why;
    EXPECT_TRUE(InsideRectangle(kPage, a) && InsideRectangle(kPage, b)) << c.why;
  }
}

}  // namespace
