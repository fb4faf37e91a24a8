#include "zmtool/ViewSimplify.h"

#include <algorithm>
#include <cmath>

#include "geometry/DouglasPeucker.h"
#include "zmtool/MapProjection.h"

namespace {

// A point left out lies within this many pixels of what is drawn instead,
// at the largest scale of its level.
constexpr double kTolerancePixels = 0.5;
// A copy keeping more than this share of the points is not worth its
// memory: the scene's points are drawn.
constexpr double kMostKept = 0.75;

// The squares of the distances from a point to a segment: they rank the
// points in the same order as the distances, without a root each.
double SquaredDistance2(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double qx = px - ax, qy = py - ay;
  const double length2 = dx * dx + dy * dy;
  const double t = length2 > 0 ? std::clamp((qx * dx + qy * dy) / length2, 0.0, 1.0) : 0;
  const double rx = qx - t * dx, ry = qy - t * dy;
  return rx * rx + ry * ry;
}

double SquaredDistance3(const PlotPoint& p, const PlotPoint& a, const PlotPoint& b) {
  const double d[3] = {double{b.x} - a.x, double{b.y} - a.y, double{b.z} - a.z};
  const double q[3] = {double{p.x} - a.x, double{p.y} - a.y, double{p.z} - a.z};
  const double length2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  const double t =
      length2 > 0 ? std::clamp((q[0] * d[0] + q[1] * d[1] + q[2] * d[2]) / length2, 0.0, 1.0) : 0;
  const double r[3] = {q[0] - t * d[0], q[1] - t * d[1], q[2] - t * d[2]};
  return r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
}

// Whether a point takes part in the plane's lines: the drawing breaks a
// line at any other, so such a point is always kept and the ranking runs
// between them.
bool Usable(const ViewScene& s, ViewPlane plane, std::size_t i) {
  const PlotPoint& p = s.points[i];
  if (plane == ViewPlane::kMercator) return std::isfinite(s.lon[i]) && std::isfinite(p.mercator);
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

void RankRun(const ViewScene& s, ViewPlane plane, std::size_t first, std::size_t last,
             std::vector<float>& rank) {
  const auto set = [&rank](std::size_t i, double r) { rank[i] = static_cast<float>(r); };
  if (plane == ViewPlane::kMercator) {
    using map_drawing::kDegree;
    geometry::RankDouglasPeucker(
        first, last,
        [&s](std::size_t i, std::size_t a, std::size_t b) {
          return SquaredDistance2(s.lon[i] * kDegree, s.points[i].mercator, s.lon[a] * kDegree,
                                  s.points[a].mercator, s.lon[b] * kDegree, s.points[b].mercator);
        },
        set);
  } else {
    geometry::RankDouglasPeucker(
        first, last,
        [&s](std::size_t i, std::size_t a, std::size_t b) {
          return SquaredDistance3(s.points[i], s.points[a], s.points[b]);
        },
        set);
  }
}

}  // namespace

const std::vector<float>& ViewSimplifier::Ranks(const ViewScene& scene, ViewPlane plane) {
  std::vector<float>& rank = ranks_[plane == ViewPlane::kMercator ? 0 : 1];
  if (rank.size() == scene.points.size()) return rank;
  rank.assign(scene.points.size(), INFINITY);
  for (const ViewLine& line : scene.lines) {
    // The runs of usable points; their ends, and the points between runs,
    // stay ranked infinite.
    std::size_t run = line.first;
    for (std::size_t i = line.first; i <= line.first + line.count; ++i) {
      if (i < line.first + line.count && Usable(scene, plane, i)) continue;
      if (i > run + 1) RankRun(scene, plane, run, i - 1, rank);
      run = i + 1;
    }
  }
  return rank;
}

const ViewCopy* ViewSimplifier::CopyFor(const ViewScene& scene, ViewPlane plane, double scale) {
  if (!(scale >= 1) || !(scale < 1e15) || scene.points.empty()) return nullptr;
  const int level = std::ilogb(scale);
  ++uses_;
  for (ViewCopy& copy : copies_) {
    if (copy.level == level && copy.plane == plane) {
      copy.last_use = uses_;
      return copy.exact ? nullptr : &copy;
    }
  }
  ViewCopy copy;
  copy.level = level;
  copy.plane = plane;
  copy.last_use = uses_;
  copy.tolerance = std::ldexp(kTolerancePixels, -(level + 1));
  const std::vector<float>& rank = Ranks(scene, plane);
  const double most = kMostKept * static_cast<double>(scene.points.size());
  const double squared = copy.tolerance * copy.tolerance;
  copy.start.reserve(scene.lines.size() + 1);
  for (const ViewLine& line : scene.lines) {
    copy.start.push_back(static_cast<std::uint32_t>(copy.kept.size()));
    for (std::uint32_t i = line.first; i < line.first + line.count; ++i) {
      if (rank[i] > squared) copy.kept.push_back(i);
    }
    if (static_cast<double>(copy.kept.size()) > most) {
      copy.exact = true;
      break;
    }
  }
  copy.start.push_back(static_cast<std::uint32_t>(copy.kept.size()));
  if (copy.exact) {
    std::vector<std::uint32_t>().swap(copy.start);
    std::vector<std::uint32_t>().swap(copy.kept);
  } else {
    copy.kept.shrink_to_fit();
  }
  Keep(std::move(copy), scene.points.size() + scene.lines.size() + 1);
  for (ViewCopy& kept : copies_) {
    if (kept.level == level && kept.plane == plane) return kept.exact ? nullptr : &kept;
  }
  return nullptr;
}

void ViewSimplifier::Keep(ViewCopy copy, std::size_t budget) {
  const auto size = [](const ViewCopy& c) { return c.start.size() + c.kept.size(); };
  std::size_t held = size(copy);
  for (const ViewCopy& c : copies_) held += size(c);
  while (held > budget) {
    // The least recently drawn copy that holds anything goes.
    auto oldest = copies_.end();
    for (auto it = copies_.begin(); it != copies_.end(); ++it) {
      if (size(*it) > 0 && (oldest == copies_.end() || it->last_use < oldest->last_use)) {
        oldest = it;
      }
    }
    if (oldest == copies_.end()) break;
    held -= size(*oldest);
    copies_.erase(oldest);
  }
  copies_.push_back(std::move(copy));
}

std::size_t ViewSimplifier::EntriesKept() const {
  std::size_t held = 0;
  for (const ViewCopy& c : copies_) held += c.start.size() + c.kept.size();
  return held;
}
