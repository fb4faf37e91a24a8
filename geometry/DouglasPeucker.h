#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace geometry {

// Douglas-Peucker ranks of the points strictly between `first` and `last`
// (point numbers of one line, whose two ends are always kept), top-down
// without recursion: each span's farthest point from the segment between
// its ends splits it, and ranks that distance, capped by the rank of the
// split that made the span, so that ranks never grow downwards. Taking
// out every point of rank up to T then gives the Douglas-Peucker line of
// tolerance T: every point taken out lies within T of the segment that
// replaces it.
//
// `distance(i, a, b)` is how far point i lies from the segment between
// points a and b, in whatever plane or space the caller draws in;
// `set_rank(i, rank)` takes the rank of point i.
template <typename Distance, typename SetRank>
void RankDouglasPeucker(std::size_t first, std::size_t last, Distance distance, SetRank set_rank) {
  struct Span {
    std::size_t a, b;
    double cap;
  };
  // Kept from call to call: a caller ranking many short lines allocates once.
  static thread_local std::vector<Span> spans;
  spans.clear();
  spans.push_back({first, last, HUGE_VAL});
  while (!spans.empty()) {
    const Span span = spans.back();
    spans.pop_back();
    if (span.b < span.a + 2) continue;  // no point between (or no line)
    std::size_t farthest = span.a + 1;
    double most = -1;
    for (std::size_t i = span.a + 1; i < span.b; ++i) {
      const double d = distance(i, span.a, span.b);
      if (d > most) most = d, farthest = i;
    }
    const double rank = std::min(most, span.cap);
    set_rank(farthest, rank);
    spans.push_back({span.a, farthest, rank});
    spans.push_back({farthest, span.b, rank});
  }
}

}  // namespace geometry
