#include "zmtool/ViewRaster.h"

#include <algorithm>
#include <cmath>

#include "zmtool/MapProjection.h"
#include "zmtool/ViewDetail.h"

using map_drawing::kDegree;
using map_drawing::MercatorOf;

namespace {

constexpr display::Rgb kGridColour{70, 70, 70};
constexpr display::Rgb kRimColour{110, 110, 110};

void Put(display::Picture& f, int x, int y, display::Rgb c) {
  std::uint8_t* p = f.pixels.data() + 3 * f.Index(x, y);
  p[0] = c.r, p[1] = c.g, p[2] = c.b;
}

// Liang-Barsky: the part of the segment within [lo, hi] of both axes.
bool Clip(double& x0, double& y0, double& x1, double& y1, double xmax, double ymax) {
  double t0 = 0, t1 = 1;
  const double dx = x1 - x0, dy = y1 - y0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0, xmax - x0, y0, ymax - y0};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
  }
  const double ax = x0 + t0 * dx, ay = y0 + t0 * dy;
  x1 = x0 + t1 * dx, y1 = y0 + t1 * dy;
  x0 = ax, y0 = ay;
  return true;
}

struct Counter {
  std::uint64_t drawn = 0;
  void Note(const display::Picture& f, double x, double y) {
    if (x >= 0 && y >= 0 && x < f.width && y < f.height) ++drawn;
  }
};

// lround of a pixel coordinate within (or a rounding error outside) the
// span of the pixel centres, held to it as DrawFrameLine holds its ends.
int RoundPixel(double v, int size) {
  const int whole = static_cast<int>(v);  // toward zero; v > -1 here
  const int rounded = v - whole >= 0.5 ? whole + 1 : whole;
  return std::clamp(rounded, 0, size - 1);
}

void Bresenham(display::Picture& f, int ax, int ay, int bx, int by, display::Rgb colour) {
  const int dx = std::abs(bx - ax), dy = -std::abs(by - ay);
  const int sx = ax < bx ? 1 : -1, sy = ay < by ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    Put(f, ax, ay, colour);
    if (ax == bx && ay == by) break;
    const int e2 = 2 * err;
    if (e2 >= dy) err += dy, ax += sx;
    if (e2 <= dx) err += dx, ay += sy;
  }
}

// Both ends a whole pixel beyond one edge, and the segment short enough
// for the clipping's arithmetic to find it so: nothing of it is drawn.
bool BeyondOneEdge(double a, double b, double limit) {
  return (a < -1 && b < -1) || (a > limit + 1 && b > limit + 1);
}

// Draws a polyline point by point, as DrawFrameLine draws each segment,
// but without its clipping where both ends lie in the frame: those pixels
// are the ends' rounded, and a segment whose ends round to the pixel just
// put is not drawn again. Most segments of a map seen whole are such.
class Pen {
 public:
  Pen(display::Picture& f, display::Rgb colour)
      : f_(f), colour_(colour), max_x_(f.width - 1), max_y_(f.height - 1) {}

  void Lift() { have_ = false; }

  void To(double x, double y) {
    const bool inside = x >= 0 && y >= 0 && x <= max_x_ && y <= max_y_;
    int px = 0, py = 0;
    bool lit = false;
    if (inside) px = RoundPixel(x, f_.width), py = RoundPixel(y, f_.height);
    if (have_ && inside && inside_) {
      // The clipping would give the far end as x0 + (x1 - x0): its pixel.
      const int ex = RoundPixel(x_ + (x - x_), f_.width);
      const int ey = RoundPixel(y_ + (y - y_), f_.height);
      if (ex != px_ || ey != py_ || !lit_) Bresenham(f_, px_, py_, ex, ey, colour_);
      lit = ex == px && ey == py;
    } else if (have_ && !(std::fabs(x - x_) < 1e12 && std::fabs(y - y_) < 1e12 &&
                          (BeyondOneEdge(x_, x, max_x_) || BeyondOneEdge(y_, y, max_y_)))) {
      DrawFrameLine(f_, x_, y_, x, y, colour_);
    }
    have_ = true;
    x_ = x, y_ = y;
    px_ = px, py_ = py;
    inside_ = inside;
    lit_ = lit;
  }

 private:
  display::Picture& f_;
  display::Rgb colour_;
  double max_x_, max_y_;
  bool have_ = false;
  double x_ = 0, y_ = 0;
  int px_ = 0, py_ = 0;  // the pixel of (x_, y_) when inside_
  bool inside_ = false;
  bool lit_ = false;  // that pixel is put
};

// Calls `visit` with the numbers of piece `k`'s points, the copy's or all.
template <typename Visit>
void EachPoint(const ViewLine& line, std::size_t k, const ViewCopy* copy, Visit visit) {
  if (copy == nullptr) {
    for (std::uint32_t i = line.first; i < line.first + line.count; ++i) visit(i);
    return;
  }
  for (std::uint32_t e = copy->start[k]; e < copy->start[k + 1]; ++e) visit(copy->kept[e]);
}

// What every Mercator line of a frame is drawn with: the Mercator
// ordinate of the middle, the view's half height in it, and its
// longitudes.
struct MercatorView {
  MercatorView(const display::Picture& f, const ViewCamera& c)
      : cy(MercatorOf(c.lat)),
        half_h(f.height / 2.0 / c.scale),
        lo(c.lon - f.width / 2.0 / c.scale / kDegree),
        hi(c.lon + f.width / 2.0 / c.scale / kDegree) {}
  double cy, half_h, lo, hi;
};

// Mercator: the line at each whole-turn shift that brings its box into
// the view.
void DrawMercatorLine(display::Picture& f, const ViewCamera& c, const MercatorView& view,
                      const ViewScene& s, std::size_t k, const ViewCopy* copy, Counter& counter) {
  const ViewLine& line = s.lines[k];
  if (!(line.lon_min <= line.lon_max) || !(line.merc_min <= line.merc_max)) return;
  const double cy = view.cy, half_h = view.half_h, lo = view.lo, hi = view.hi;
  if (line.merc_max < cy - half_h || line.merc_min > cy + half_h) return;
  const double first = std::ceil((lo - line.lon_max) / 360),
               last = std::floor((hi - line.lon_min) / 360);
  // A damaged longitude far out (1e30) is off every copy; counting turns
  // up to it would never end.
  if (!(std::fabs(first) < 1e6) || !(std::fabs(last) < 1e6)) return;
  // A point seen in several copies counts once: the copy that shows most.
  std::uint64_t most = 0;
  for (double turn = first; turn <= last && turn <= first + 3; ++turn) {
    Counter seen;
    const double shift = c.lon - 360 * turn;
    Pen pen(f, s.colours[line.map]);
    EachPoint(line, k, copy, [&](std::uint32_t i) {
      const double m = s.points[i].mercator;
      if (!std::isfinite(m) || !std::isfinite(s.lon[i])) {
        pen.Lift();
        return;
      }
      const double x = f.width / 2.0 + (s.lon[i] - shift) * kDegree * c.scale;
      const double y = f.height / 2.0 - (m - cy) * c.scale;
      if (i != line.first || !line.continues) seen.Note(f, x, y);
      pen.To(x, y);
    });
    most = std::max(most, seen.drawn);
  }
  counter.drawn += most;
}

struct GlobeAxes {
  double c[3], e[3], n[3];
};

GlobeAxes AxesOf(const ViewCamera& cam) {
  const double la = cam.lat * kDegree, lo = cam.lon * kDegree;
  return {{std::cos(la) * std::cos(lo), std::cos(la) * std::sin(lo), std::sin(la)},
          {-std::sin(lo), std::cos(lo), 0},
          {-std::sin(la) * std::cos(lo), -std::sin(la) * std::sin(lo), std::cos(la)}};
}

// The largest and least of a . v over the box of unit vectors.
void DotRange(const double a[3], const float lo[3], const float hi[3], double& min, double& max) {
  min = max = 0;
  for (int i = 0; i < 3; ++i) {
    const double p = a[i] * lo[i], q = a[i] * hi[i];
    min += std::min(p, q);
    max += std::max(p, q);
  }
}

// Whether every direction in the piece's cap faces away: the nearest lies
// more than a right angle from the middle of the view.
bool CapFacesAway(const ViewLine& line, const double centre[3]) {
  if (!line.unit || !(line.cap_cos > 0)) return false;
  const double sin_radius = std::sqrt(1 - double{line.cap_cos} * line.cap_cos);
  const double cos_middle =
      line.cap[0] * centre[0] + line.cap[1] * centre[1] + line.cap[2] * centre[2];
  return cos_middle < -sin_radius - 1e-6;
}

// The globe: a rotation and a dot product per point; a point facing away
// breaks the line. From a copy, a segment whose ends lie within the copy's
// tolerance of the horizon is drawn from every point it stands for, so the
// line breaks where the points' own line does.
void DrawGlobeLine(display::Picture& f, const ViewCamera& c, const GlobeAxes& g, const ViewScene& s,
                   std::size_t k, const ViewCopy* copy, Counter& counter) {
  const ViewLine& line = s.lines[k];
  if (!(line.box_min[0] <= line.box_max[0])) return;
  if (CapFacesAway(line, g.c)) return;
  double lo = 0, hi = 0;
  DotRange(g.c, line.box_min, line.box_max, lo, hi);
  if (hi < 0) return;  // wholly on the far side
  const double half_w = f.width / 2.0 / c.scale, half_h = f.height / 2.0 / c.scale;
  DotRange(g.e, line.box_min, line.box_max, lo, hi);
  if (hi < -half_w || lo > half_w) return;
  DotRange(g.n, line.box_min, line.box_max, lo, hi);
  if (hi < -half_h || lo > half_h) return;
  Pen pen(f, s.colours[line.map]);
  const auto facing = [&](std::uint32_t i) {
    const PlotPoint& p = s.points[i];
    const double v[3] = {p.x, p.y, p.z};
    return map_drawing::Dot(v, g.c);
  };
  const auto visit = [&](std::uint32_t i, double front) {
    if (!(front >= 0)) {
      pen.Lift();
      return;
    }
    const PlotPoint& p = s.points[i];
    const double v[3] = {p.x, p.y, p.z};
    const double x = f.width / 2.0 + map_drawing::Dot(v, g.e) * c.scale;
    const double y = f.height / 2.0 - map_drawing::Dot(v, g.n) * c.scale;
    if (i != line.first || !line.continues) counter.Note(f, x, y);
    pen.To(x, y);
  };
  if (copy == nullptr) {
    for (std::uint32_t i = line.first; i < line.first + line.count; ++i) visit(i, facing(i));
    return;
  }
  std::uint32_t before = 0;
  double before_front = 0;
  for (std::uint32_t e = copy->start[k]; e < copy->start[k + 1]; ++e) {
    const std::uint32_t i = copy->kept[e];
    const double front = facing(i);
    if (e > copy->start[k] && !(before_front > copy->tolerance && front > copy->tolerance)) {
      for (std::uint32_t j = before + 1; j < i; ++j) visit(j, facing(j));
    }
    visit(i, front);
    before = i, before_front = front;
  }
}

// The pieces a frame may show, by the projection's grid where it helps.
template <typename Draw>
void EachPiece(const ViewScene& s, PieceGrid* grid, const GridBox& view, bool whole, Draw draw) {
  if (!whole && grid != nullptr && grid->Find(view, s.detail->found)) {
    for (std::uint32_t k : s.detail->found) draw(k);
    return;
  }
  for (std::size_t k = 0; k < s.lines.size(); ++k) draw(k);
}

// Mercator ordinates beyond these fall in the grid's edge rows (85.0
// degrees is 3.13).
constexpr double kGridMercatorLimit = 4;

PieceGrid* MercatorGrid(const ViewScene& s) {
  if (!s.detail) return nullptr;
  PieceGrid& grid = s.detail->mercator_grid;
  if (grid.Built()) return &grid;
  std::vector<GridBox> boxes(s.lines.size());
  std::vector<bool> drawn(s.lines.size());
  for (std::size_t k = 0; k < s.lines.size(); ++k) {
    const ViewLine& l = s.lines[k];
    boxes[k] = {l.lon_min, l.lon_max, l.merc_min, l.merc_max};
    drawn[k] = l.lon_min <= l.lon_max && l.merc_min <= l.merc_max;
  }
  grid.Build(boxes, drawn, -kGridMercatorLimit, kGridMercatorLimit);
  return &grid;
}

// Caps wider than this are looked at by every frame.
constexpr double kWidestGriddedCap = 30;

// The box of longitudes and latitudes (degrees) holding the cap round
// (`lat`, `lon`) of `radius` degrees.
GridBox CapBox(double lat, double lon, double radius) {
  constexpr double kSlack = 0.01;
  radius += kSlack;
  if (lat + radius >= 90 || lat - radius <= -90) {
    return {lon - 360, lon + 360, std::max(lat - radius, -90.0), std::min(lat + radius, 90.0)};
  }
  const double sin_ratio = std::sin(radius * kDegree) / std::cos(lat * kDegree);
  const double half = sin_ratio >= 1 ? 360 : std::asin(sin_ratio) / kDegree + kSlack;
  return {lon - half, lon + half, lat - radius, lat + radius};
}

double LatOf(const double v[3]) {
  return std::asin(std::clamp(v[2], -1.0, 1.0)) / kDegree;
}

PieceGrid* GlobeGrid(const ViewScene& s) {
  if (!s.detail) return nullptr;
  PieceGrid& grid = s.detail->globe_grid;
  if (grid.Built()) return &grid;
  std::vector<GridBox> boxes(s.lines.size());
  std::vector<bool> drawn(s.lines.size());
  const double widest = std::cos(kWidestGriddedCap * kDegree);
  for (std::size_t k = 0; k < s.lines.size(); ++k) {
    const ViewLine& l = s.lines[k];
    drawn[k] = l.box_min[0] <= l.box_max[0];
    if (!l.unit || !(l.cap_cos >= widest)) {
      boxes[k] = {-360, 360, -90, 90};  // every cell: listed as wide
      continue;
    }
    const double cap[3] = {l.cap[0], l.cap[1], l.cap[2]};
    boxes[k] = CapBox(LatOf(cap), std::atan2(cap[1], cap[0]) / kDegree,
                      std::acos(std::min(double{l.cap_cos}, 1.0)) / kDegree);
  }
  grid.Build(boxes, drawn, -90, 90);
  return &grid;
}

void DrawMercatorPieces(display::Picture& f, const ViewCamera& c, const ViewScene& s,
                        Counter& counter) {
  const ViewCopy* copy = s.detail && s.detail->simplify
                             ? s.detail->simplifier.CopyFor(s, ViewPlane::kMercator, c.scale)
                             : nullptr;
  const MercatorView view(f, c);
  const GridBox box{view.lo, view.hi, view.cy - view.half_h, view.cy + view.half_h};
  EachPiece(s, MercatorGrid(s), box, false,
            [&](std::size_t k) { DrawMercatorLine(f, c, view, s, k, copy, counter); });
}

void DrawGlobePieces(display::Picture& f, const ViewCamera& c, const ViewScene& s,
                     Counter& counter) {
  const ViewCopy* copy = s.detail && s.detail->simplify
                             ? s.detail->simplifier.CopyFor(s, ViewPlane::kGlobe, c.scale)
                             : nullptr;
  const GlobeAxes g = AxesOf(c);
  // A segment crossing the frame has a point within its half diagonal (and
  // a pixel) of the middle; its direction lies a little farther out, the
  // chord of a gridded cap being at least cos 30 degrees from the centre.
  const double reach = (std::hypot(f.width / 2.0, f.height / 2.0) + 2) / c.scale /
                       std::cos(kWidestGriddedCap * kDegree);
  const bool whole = !(reach < 1);
  GridBox view;
  if (!whole) {
    view = CapBox(LatOf(g.c), std::atan2(g.c[1], g.c[0]) / kDegree, std::asin(reach) / kDegree);
  }
  EachPiece(s, whole ? nullptr : GlobeGrid(s), view, whole,
            [&](std::size_t k) { DrawGlobeLine(f, c, g, s, k, copy, counter); });
}

// Spacing of the graticule: lines at least 60 pixels apart.
double GridStep(double scale) {
  static const double kSteps[] = {0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30};
  for (double step : kSteps) {
    if (step * kDegree * scale >= 60) return step;
  }
  return 30;
}

void DrawMercatorGrid(display::Picture& f, const ViewCamera& c) {
  const double step = GridStep(c.scale);
  const double half_w = f.width / 2.0 / c.scale / kDegree;
  for (double lon = std::ceil((c.lon - half_w) / step) * step; lon <= c.lon + half_w; lon += step) {
    const double x = f.width / 2.0 + (lon - c.lon) * kDegree * c.scale;
    DrawFrameLine(f, x, 0, x, f.height, kGridColour);
  }
  const double cy = MercatorOf(c.lat);
  for (double lat = -80; lat <= 80; lat += step) {
    const double y = f.height / 2.0 - (MercatorOf(lat) - cy) * c.scale;
    if (y >= 0 && y < f.height) DrawFrameLine(f, 0, y, f.width, y, kGridColour);
  }
}

// Graticule lines on the globe, through points a degree apart.
void DrawGlobeGrid(display::Picture& f, const ViewCamera& c) {
  ViewScene grid;
  const double step = std::max(GridStep(c.scale), 1.0);
  std::vector<PlotPoint> points;
  auto add = [&points](double lat, double lon, bool start) {
    PlotPoint p;
    p.starts_polyline = start;
    p.lat = static_cast<float>(lat), p.lon = static_cast<float>(lon);
    p.x = static_cast<float>(std::cos(lat * kDegree) * std::cos(lon * kDegree));
    p.y = static_cast<float>(std::cos(lat * kDegree) * std::sin(lon * kDegree));
    p.z = static_cast<float>(std::sin(lat * kDegree));
    points.push_back(p);
  };
  for (double lon = -180; lon < 180; lon += step) {
    for (int lat = -90; lat <= 90; ++lat) add(lat, lon, lat == -90);
  }
  for (double lat = -90 + step; lat < 90; lat += step) {
    for (int lon = -180; lon <= 180; ++lon) add(lat, lon, lon == -180);
  }
  grid.colours.push_back(kGridColour);
  AddViewPoints(grid, 0, points);
  const GlobeAxes g = AxesOf(c);
  Counter unused;
  for (std::size_t k = 0; k < grid.lines.size(); ++k)
    DrawGlobeLine(f, c, g, grid, k, nullptr, unused);
}

void DrawRim(display::Picture& f, const ViewCamera& c) {
  const int steps = 360;
  double px = 0, py = 0;
  for (int i = 0; i <= steps; ++i) {
    const double a = 2 * M_PI * i / steps;
    const double x = f.width / 2.0 + std::cos(a) * c.scale;
    const double y = f.height / 2.0 + std::sin(a) * c.scale;
    if (i > 0) DrawFrameLine(f, px, py, x, y, kRimColour);
    px = x, py = y;
  }
}

}  // namespace

void DrawFrameLine(display::Picture& frame, double x0, double y0, double x1, double y1,
                   display::Rgb colour) {
  if (frame.width <= 0 || frame.height <= 0) return;
  // A damaged point far out can make a coordinate infinite: no line.
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
  // Clipped to the pixel centres' span, so rounding stays inside (held
  // there besides, whatever the rounding of the clipping did).
  if (!Clip(x0, y0, x1, y1, frame.width - 1, frame.height - 1)) return;
  const auto pixel = [](double v, int size) {
    return static_cast<int>(std::clamp(std::lround(v), 0L, static_cast<long>(size - 1)));
  };
  int ax = pixel(x0, frame.width), ay = pixel(y0, frame.height);
  const int bx = pixel(x1, frame.width), by = pixel(y1, frame.height);
  const int dx = std::abs(bx - ax), dy = -std::abs(by - ay);
  const int sx = ax < bx ? 1 : -1, sy = ay < by ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    Put(frame, ax, ay, colour);
    if (ax == bx && ay == by) break;
    const int e2 = 2 * err;
    if (e2 >= dy) err += dy, ax += sx;
    if (e2 <= dx) err += dx, ay += sy;
  }
}

std::uint64_t DrawViewFrame(display::Picture& frame, const ViewCamera& camera,
                            const ViewScene& scene, bool graticule) {
  std::fill(frame.pixels.begin(), frame.pixels.end(), 0);
  Counter counter;
  if (camera.projection == Projection::kGlobe) {
    if (graticule) DrawGlobeGrid(frame, camera);
    DrawRim(frame, camera);
    DrawGlobePieces(frame, camera, scene, counter);
  } else {
    if (graticule) DrawMercatorGrid(frame, camera);
    DrawMercatorPieces(frame, camera, scene, counter);
  }
  return counter.drawn;
}
