#include "geometry/Simplify.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "common/Progress.h"
#include "geometry/DouglasPeucker.h"
#include "geometry/Measure.h"
#include "geometry/Meridian.h"

namespace geometry {

namespace {

// Point numbers within the simplifier: 32 bits halve the memory its lists
// and heap walk through (SimplifyPolylines refuses more points).
using common::AdvanceProgress;
using Index = std::int32_t;
constexpr Index kNone = -1;

// The coordinates the ranks read: the stored ones, or the ranked plane's.
struct Coords {
  const double* lon;
  const double* lat;
};

// A min-heap of point numbers ordered by rank (and number, so that equal
// ranks go in file order and the result never depends on the heap's
// history), which knows where each point stands so that a rank can change.
// An entry is the point's number alone, four bytes: a point's rank changes
// only through Update (or while it is out of the heap), so reading it from
// the ranks orders the heap as a copy in the entry would.
class RankHeap {
 public:
  RankHeap(const std::vector<double>& rank, std::size_t points)
      : rank_(rank), position_(points, kNone) {}

  bool Empty() const { return heap_.empty(); }
  Index Top() const { return heap_.front(); }

  // Room for every point: the heap never holds more.
  void Reserve(std::size_t points) { heap_.reserve(points); }
  // Points pushed with Append, then ordered at once in linear time.
  void Append(Index i) {
    position_[i] = static_cast<Index>(heap_.size());
    heap_.push_back(i);
  }
  void Order() {
    for (std::size_t k = heap_.size() / 2; k-- > 0;) SiftDown(k);
  }
  void Push(Index i) {
    Append(i);
    SiftUp(heap_.size() - 1);
  }
  void Pop() {
    position_[heap_.front()] = kNone;
    heap_.front() = heap_.back();
    heap_.pop_back();
    if (!heap_.empty()) {
      position_[heap_.front()] = 0;
      SiftDown(0);
    }
  }
  // After the rank of a point in the heap changed.
  void Update(Index i) {
    SiftUp(static_cast<std::size_t>(position_[i]));
    SiftDown(static_cast<std::size_t>(position_[i]));
  }

 private:
  // A rank that is no number comes after every number: the goal is met
  // or the pass ends before it is reached, so it removes no point.
  bool Before(Index a, Index b) const {
    const double ra = rank_[a], rb = rank_[b];
    if (ra < rb) return true;
    if (ra == rb) return a < b;
    return std::isnan(ra) ? std::isnan(rb) && a < b : std::isnan(rb);
  }
  void Place(std::size_t k, Index i) {
    heap_[k] = i;
    position_[i] = static_cast<Index>(k);
  }
  void SiftUp(std::size_t k) {
    const Index e = heap_[k];
    while (k > 0 && Before(e, heap_[(k - 1) / 2])) {
      Place(k, heap_[(k - 1) / 2]);
      k = (k - 1) / 2;
    }
    Place(k, e);
  }
  void SiftDown(std::size_t k) {
    const Index e = heap_[k];
    for (;;) {
      std::size_t child = 2 * k + 1;
      if (child >= heap_.size()) break;
      if (child + 1 < heap_.size() && Before(heap_[child + 1], heap_[child])) ++child;
      if (!Before(heap_[child], e)) break;
      Place(k, heap_[child]);
      k = child;
    }
    Place(k, e);
  }

  const std::vector<double>& rank_;
  std::vector<Index> heap_;
  std::vector<Index> position_;
};

// The points still in the lines, in cells over their bounding box, each
// cell a doubly linked list, so that taking a point out is a constant step
// and a triangle's neighbourhood is a few cells. About a cell a point:
// the points lie along lines, so most cells stay empty and a full one holds
// few. A node is its two links alone; a point's cell is worked out again
// from its place when it is taken out.
class PointGrid {
 public:
  PointGrid(const Polylines& lines, const Coords& xy) : xy_(xy) {
    const std::size_t n = lines.lon.size();
    double min_x = HUGE_VAL, min_y = HUGE_VAL, max_x = -HUGE_VAL, max_y = -HUGE_VAL;
    for (std::size_t i = 0; i < n; ++i) {
      min_x = std::min(min_x, xy.lon[i]), max_x = std::max(max_x, xy.lon[i]);
      min_y = std::min(min_y, xy.lat[i]), max_y = std::max(max_y, xy.lat[i]);
    }
    origin_x_ = min_x, origin_y_ = min_y;
    const double width = std::max(max_x - min_x, 1e-9), height = std::max(max_y - min_y, 1e-9);
    const double cells = std::clamp(kCellsPerPoint * static_cast<double>(n), 1.0, 4194304.0);
    const double side = std::sqrt(width * height / cells);
    columns_ = static_cast<Index>(std::clamp(std::ceil(width / side), 1.0, cells));
    rows_ = static_cast<Index>(std::clamp(std::ceil(height / side), 1.0, cells));
    cell_width_ = width / static_cast<double>(columns_);
    cell_height_ = height / static_cast<double>(rows_);
    head_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), kNone);
    nodes_.resize(n);
    for (std::size_t i = n; i-- > 0;) Insert(static_cast<Index>(i));
  }

  void Remove(Index i) {
    Node& node = nodes_[i];
    if (node.prev != kNone) {
      nodes_[node.prev].next = node.next;
    } else {
      head_[CellOf(i)] = node.next;
    }
    if (node.next != kNone) nodes_[node.next].prev = node.prev;
  }

  // Calls `visit` with the number of every point in the cells the box
  // meets, until it returns false; false then.
  template <typename Visitor>
  bool Visit(double min_x, double min_y, double max_x, double max_y, Visitor visit) const {
    const Index x0 = Column(min_x), x1 = Column(max_x), y0 = Row(min_y), y1 = Row(max_y);
    for (Index y = y0; y <= y1; ++y) {
      for (Index x = x0; x <= x1; ++x) {
        const std::size_t cell = static_cast<std::size_t>(y) * columns_ + x;
        for (Index i = head_[cell]; i != kNone; i = nodes_[i].next) {
          if (!visit(i)) return false;
        }
      }
    }
    return true;
  }

 private:
  static constexpr double kCellsPerPoint = 1;

  struct Node {
    Index next, prev;
  };

  Index Column(double x) const {
    const double c = std::floor((x - origin_x_) / cell_width_);
    return static_cast<Index>(std::clamp(c, 0.0, static_cast<double>(columns_ - 1)));
  }
  Index Row(double y) const {
    const double r = std::floor((y - origin_y_) / cell_height_);
    return static_cast<Index>(std::clamp(r, 0.0, static_cast<double>(rows_ - 1)));
  }
  std::size_t CellOf(Index i) const {
    return static_cast<std::size_t>(Row(xy_.lat[i])) * columns_ + Column(xy_.lon[i]);
  }
  void Insert(Index i) {
    Node& node = nodes_[i];
    const std::size_t cell = CellOf(i);
    node.prev = kNone;
    node.next = head_[cell];
    if (head_[cell] != kNone) nodes_[head_[cell]].prev = i;
    head_[cell] = i;
  }

  Coords xy_;
  double origin_x_ = 0, origin_y_ = 0, cell_width_ = 1, cell_height_ = 1;
  Index columns_ = 1, rows_ = 1;
  std::vector<Index> head_;
  std::vector<Node> nodes_;
};

enum class PointState : std::uint8_t { kEnd, kQueued, kParked, kKept, kRemoved };

// The simplifier's state, about forty bytes a point besides the lines.
struct Work {
  Work(const Polylines& l, const Coords& c)
      : lines(l), xy(c), heap(rank, l.lon.size()), grid(l, c) {}

  const Polylines& lines;  // the lines' starts
  Coords xy;               // the places the ranks read
  std::vector<Index> prev, next;
  std::vector<std::uint32_t> line_of;
  std::vector<std::uint64_t> live_in_line;
  std::vector<std::uint8_t> closed;
  std::vector<double> rank;
  std::vector<PointState> state;
  std::vector<Index> parked;
  std::uint64_t live = 0;
  RankHeap heap;
  PointGrid grid;
};

double TriangleArea(const Coords& l, Index a, Index b, Index c) {
  const double cross =
      (l.lon[b] - l.lon[a]) * (l.lat[c] - l.lat[a]) - (l.lon[c] - l.lon[a]) * (l.lat[b] - l.lat[a]);
  return std::fabs(cross) / 2;
}

double SegmentDistance(const Coords& l, Index p, Index a, Index b) {
  const double dx = l.lon[b] - l.lon[a], dy = l.lat[b] - l.lat[a];
  const double px = l.lon[p] - l.lon[a], py = l.lat[p] - l.lat[a];
  const double length2 = dx * dx + dy * dy;
  double t = length2 > 0 ? (px * dx + py * dy) / length2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - t * dx, py - t * dy);
}

// Douglas-Peucker ranks, line by line (geometry/DouglasPeucker.h).
void RankDouglasPeucker(Work& w) {
  for (std::size_t k = 0; k < w.lines.starts.size(); ++k) {
    geometry::RankDouglasPeucker(
        w.lines.starts[k], PolylineEnd(w.lines, k) - 1,
        [&w](std::size_t i, std::size_t a, std::size_t b) {
          return SegmentDistance(w.xy, static_cast<Index>(i), static_cast<Index>(a),
                                 static_cast<Index>(b));
        },
        [&w](std::size_t i, double rank) { w.rank[i] = rank; });
  }
}

// The orientation of c against the line a->b, in long double so that the
// products of the differences keep their digits.
long double Orientation(const Coords& l, Index a, Index b, Index c) {
  const long double ax = l.lon[a], ay = l.lat[a];
  return (static_cast<long double>(l.lon[b]) - ax) * (l.lat[c] - ay) -
         (static_cast<long double>(l.lat[b]) - ay) * (l.lon[c] - ax);
}

// Taking out i replaces p-i-n by p-n. If the line did not cross itself,
// a segment of it that p-n would cross cannot cross p-i or i-n, so it has
// an end inside the triangle p, i, n or on its edges: a point of the line
// there (other than at p or n themselves) blocks the removal. Lines too
// short to cross themselves afterwards need no look.
bool RemovalWouldCross(const Work& w, Index i) {
  const Coords& l = w.xy;
  const std::uint32_t line = w.line_of[i];
  if (w.live_in_line[line] <= (w.closed[line] ? 5u : 4u)) return false;
  const Index p = w.prev[i], n = w.next[i];
  const double min_x = std::min({l.lon[p], l.lon[i], l.lon[n]});
  const double max_x = std::max({l.lon[p], l.lon[i], l.lon[n]});
  const double min_y = std::min({l.lat[p], l.lat[i], l.lat[n]});
  const double max_y = std::max({l.lat[p], l.lat[i], l.lat[n]});
  const double px = l.lon[p], py = l.lat[p], nx = l.lon[n], ny = l.lat[n];
  return !w.grid.Visit(min_x, min_y, max_x, max_y, [&](Index v) {
    if (w.line_of[v] != line || v == p || v == i || v == n) return true;
    const double x = l.lon[v], y = l.lat[v];
    if (x < min_x || x > max_x || y < min_y || y > max_y) return true;
    if ((x == px && y == py) || (x == nx && y == ny)) return true;
    const long double d1 = Orientation(l, p, i, v), d2 = Orientation(l, i, n, v),
                      d3 = Orientation(l, n, p, v);
    const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
    const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
    return negative && positive;  // outside: go on
  });
}

bool AtFewestPoints(const Work& w, Index i) {
  const std::uint32_t line = w.line_of[i];
  return w.closed[line] && w.live_in_line[line] <= 4;
}

void Rerank(Work& w, SimplifyMethod method, Index q, double removed_rank) {
  if (w.state[q] != PointState::kQueued && w.state[q] != PointState::kParked) return;
  if (method == SimplifyMethod::kVisvalingamWhyatt) {
    // Visvalingam's rule: a point never ranks below one taken out before
    // it, so the order of removals is the order of ranks.
    w.rank[q] = std::max(TriangleArea(w.xy, w.prev[q], q, w.next[q]), removed_rank);
  }
  if (w.state[q] == PointState::kQueued) {
    w.heap.Update(q);
  } else {
    // Its triangle changed: it may go now.
    w.state[q] = PointState::kQueued;
    w.heap.Push(q);
  }
}

void RemovePoint(Work& w, SimplifyMethod method, Index i) {
  const Index p = w.prev[i], n = w.next[i];
  w.next[p] = n;
  w.prev[n] = p;
  w.state[i] = PointState::kRemoved;
  w.grid.Remove(i);
  --w.live;
  --w.live_in_line[w.line_of[i]];
  Rerank(w, method, p, w.rank[i]);
  Rerank(w, method, n, w.rank[i]);
}

bool GoalMet(const Work& w, const SimplifyGoal& goal) {
  return goal.budget && w.live <= goal.keep_points;
}

// Takes points out, lowest rank first, until the goal is met or the next
// rank is above the tolerance; returns how many went.
std::uint64_t RunPass(Work& w, SimplifyMethod method, const SimplifyGoal& goal) {
  std::uint64_t removed = 0;
  while (!w.heap.Empty() && !GoalMet(w, goal)) {
    const Index i = w.heap.Top();
    if (std::isnan(w.rank[i]) || (!goal.budget && w.rank[i] > goal.tolerance)) break;
    w.heap.Pop();
    AdvanceProgress(w.lines.lon.size() - w.live);
    if (AtFewestPoints(w, i)) {
      w.state[i] = PointState::kKept;
    } else if (RemovalWouldCross(w, i)) {
      w.state[i] = PointState::kParked;
      w.parked.push_back(i);
    } else {
      RemovePoint(w, method, i);
      ++removed;
    }
  }
  return removed;
}

// `closed` tells the rings of the lines as stored: unfolded across the
// 180th meridian a ring round a pole ends a turn from where it began.
void SetUp(Work& w, SimplifyMethod method) {
  const Polylines& l = w.lines;
  const std::size_t n = l.lon.size();
  w.prev.assign(n, kNone);
  w.next.assign(n, kNone);
  w.line_of.assign(n, 0);
  w.rank.assign(n, 0);
  w.state.assign(n, PointState::kEnd);
  w.live = n;
  w.live_in_line.assign(l.starts.size(), 0);
  w.closed.assign(l.starts.size(), 0);
  for (std::size_t k = 0; k < l.starts.size(); ++k) {
    const std::size_t first = l.starts[k], end = PolylineEnd(l, k);
    w.live_in_line[k] = end - first;
    w.closed[k] = IsClosedRing(l, k) ? 1 : 0;
    for (std::size_t i = first; i < end; ++i) {
      w.line_of[i] = static_cast<std::uint32_t>(k);
      if (i > first) w.prev[i] = static_cast<Index>(i - 1);
      if (i + 1 < end) w.next[i] = static_cast<Index>(i + 1);
      if (i > first && i + 1 < end) w.state[i] = PointState::kQueued;
    }
  }
  if (method == SimplifyMethod::kDouglasPeucker) RankDouglasPeucker(w);
  w.heap.Reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (w.state[i] != PointState::kQueued) continue;
    if (method == SimplifyMethod::kVisvalingamWhyatt)
      w.rank[i] = TriangleArea(w.xy, w.prev[i], static_cast<Index>(i), w.next[i]);
    w.heap.Append(static_cast<Index>(i));
  }
  w.heap.Order();
}

// The live points moved down over the others, in place: a kept point
// never moves up, so none is overwritten before it is read.
void KeepLivePoints(Polylines& lines, const Work& w) {
  std::size_t out = 0;
  for (std::size_t k = 0; k < lines.starts.size(); ++k) {
    const std::size_t first = lines.starts[k];
    lines.starts[k] = out;
    for (Index i = static_cast<Index>(first); i != kNone; i = w.next[i], ++out) {
      lines.lon[out] = lines.lon[i];
      lines.lat[out] = lines.lat[i];
      lines.origin[out] = lines.origin[i];
    }
  }
  lines.lon.resize(out);
  lines.lat.resize(out);
  lines.origin.resize(out);
}

// The places as the ranks read them: longitudes unfolded so that steps
// across the 180th meridian run the short way, and, where the numbers are
// so large that an area or a squared distance would overflow, every
// coordinate scaled by the same power of two (exact, and the order of the
// ranks is kept). Empty when the lines serve as they are; only the
// coordinates are copied, not the lines.
struct RankedPlane {
  std::vector<double> lon, lat;
  int scale = 0;  // coordinates times 2^-scale
  bool used = false;
};

// Differences and their products stay finite below 2^500.
constexpr int kLargestRankedExponent = 500;

void MakeRankedPlane(const Polylines& lines, RankedPlane& plane) {
  std::vector<double> lon;
  const bool unfolded = geometry::UnfoldLongitudes(lines, lon);
  double largest = 0;
  for (std::size_t i = 0; i < lon.size(); ++i) {
    for (double v : {lon[i], lines.lat[i]}) {
      if (std::isfinite(v)) largest = std::max(largest, std::fabs(v));
    }
  }
  const int exponent = largest > 0 ? std::ilogb(largest) : 0;
  plane.scale = exponent > kLargestRankedExponent ? exponent - kLargestRankedExponent : 0;
  plane.used = unfolded || plane.scale != 0;
  if (!plane.used) return;
  plane.lon = std::move(lon);
  if (plane.scale == 0) return;  // the latitudes serve as they are
  plane.lat.resize(plane.lon.size());
  for (std::size_t i = 0; i < plane.lon.size(); ++i) {
    plane.lon[i] = std::ldexp(plane.lon[i], -plane.scale);
    plane.lat[i] = std::ldexp(lines.lat[i], -plane.scale);
  }
}

// The tolerance in the units of the scaled ranks: square degrees for
// areas, degrees for distances.
SimplifyGoal ScaledGoal(const SimplifyGoal& goal, SimplifyMethod method, int scale) {
  SimplifyGoal scaled = goal;
  scaled.tolerance = std::ldexp(goal.tolerance,
                                method == SimplifyMethod::kVisvalingamWhyatt ? -2 * scale : -scale);
  return scaled;
}

std::uint64_t FewestPointsOfLine(const Polylines& lines, std::size_t k) {
  const std::size_t size = PolylineEnd(lines, k) - lines.starts[k];
  return IsClosedRing(lines, k) ? 4 : std::min<std::size_t>(size, 2);
}

}  // namespace

std::uint64_t FewestPointsKept(const Polylines& lines) {
  std::uint64_t fewest = 0;
  for (std::size_t k = 0; k < lines.starts.size(); ++k) fewest += FewestPointsOfLine(lines, k);
  return fewest;
}

std::uint64_t DropShortestLinesForBudget(Polylines& lines, std::uint64_t keep_points) {
  std::uint64_t fewest = FewestPointsKept(lines);
  if (fewest <= keep_points) return 0;
  const std::size_t count = lines.starts.size();
  std::vector<double> length(count);
  std::vector<std::size_t> order(count);
  // A length that is no number (a damaged point) sorts as the longest.
  for (std::size_t k = 0; k < count; ++k) {
    length[k] = PolylineLengthKm(lines, k), order[k] = k;
    if (std::isnan(length[k])) length[k] = HUGE_VAL;
  }
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return length[a] < length[b] || (length[a] == length[b] && a > b);
  });
  std::vector<std::uint8_t> keep(count, 1);
  std::uint64_t drops = 0;
  for (std::size_t n = 0; n < count && fewest > keep_points; ++n) {
    keep[order[n]] = 0;
    fewest -= FewestPointsOfLine(lines, order[n]);
    ++drops;
  }
  KeepFlaggedPolylines(lines, keep);
  return drops;
}

bool SimplifyPolylines(Polylines& lines, SimplifyMethod method, const SimplifyGoal& goal,
                       std::string& error) {
  if (goal.budget && goal.keep_points < FewestPointsKept(lines)) {
    error = "the lines' end points alone are " + std::to_string(FewestPointsKept(lines)) +
            " (four for each closed ring), more than " + std::to_string(goal.keep_points);
    return false;
  }
  if (goal.budget && lines.lon.size() <= goal.keep_points) return true;
  if (lines.lon.size() >= static_cast<std::size_t>(INT32_MAX)) {
    error = "more than 2147483646 points cannot be simplified";
    return false;
  }
  RankedPlane plane;
  MakeRankedPlane(lines, plane);
  const SimplifyGoal ranked_goal = ScaledGoal(goal, method, plane.scale);
  const Coords xy{plane.used ? plane.lon.data() : lines.lon.data(),
                  plane.scale != 0 ? plane.lat.data() : lines.lat.data()};
  Work w(lines, xy);
  SetUp(w, method);
  for (;;) {
    const std::uint64_t removed = RunPass(w, method, ranked_goal);
    if (GoalMet(w, goal) || removed == 0 || w.parked.empty()) break;
    // Points parked because of a neighbour that has gone since may go now.
    std::vector<Index> retry;
    for (Index i : w.parked) {
      if (w.state[i] == PointState::kParked) {
        w.state[i] = PointState::kQueued;
        retry.push_back(i);
      }
    }
    w.parked.clear();
    if (retry.empty()) break;
    for (Index i : retry) w.heap.Push(i);
  }
  if (goal.budget && !GoalMet(w, goal)) {
    error = "no more points can go without a line crossing itself; " + std::to_string(w.live) +
            " are left, more than " + std::to_string(goal.keep_points);
    return false;
  }
  KeepLivePoints(lines, w);
  return true;
}

}  // namespace geometry
