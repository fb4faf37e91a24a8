#include "zmtool/ViewRaster.h"

#include <algorithm>
#include <cmath>

#include "zmtool/MapProjection.h"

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

// Mercator: the line at each whole-turn shift that brings its box into
// the view.
void DrawMercatorLine(display::Picture& f, const ViewCamera& c, const ViewScene& s,
                      const ViewLine& line, Counter& counter) {
  if (!(line.lon_min <= line.lon_max) || !(line.merc_min <= line.merc_max)) return;
  const double half_w = f.width / 2.0 / c.scale / kDegree;
  const double cy = MercatorOf(c.lat), half_h = f.height / 2.0 / c.scale;
  if (line.merc_max < cy - half_h || line.merc_min > cy + half_h) return;
  const double lo = c.lon - half_w, hi = c.lon + half_w;
  const double first = std::ceil((lo - line.lon_max) / 360),
               last = std::floor((hi - line.lon_min) / 360);
  // A damaged longitude far out (1e30) is off every copy; counting turns
  // up to it would never end.
  if (!(std::fabs(first) < 1e6) || !(std::fabs(last) < 1e6)) return;
  // A point seen in several copies counts once: the copy that shows most.
  std::uint64_t most = 0;
  for (double k = first; k <= last && k <= first + 3; ++k) {
    Counter copy;
    const double shift = c.lon - 360 * k;
    bool have = false;
    double px = 0, py = 0;
    for (std::uint32_t i = line.first; i < line.first + line.count; ++i) {
      const double m = s.points[i].mercator;
      if (!std::isfinite(m) || !std::isfinite(s.lon[i])) {
        have = false;
        continue;
      }
      const double x = f.width / 2.0 + (s.lon[i] - shift) * kDegree * c.scale;
      const double y = f.height / 2.0 - (m - cy) * c.scale;
      copy.Note(f, x, y);
      if (have) DrawFrameLine(f, px, py, x, y, s.colours[line.map]);
      px = x, py = y, have = true;
    }
    most = std::max(most, copy.drawn);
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

// The globe: a rotation and a dot product per point; a point facing away
// breaks the line.
void DrawGlobeLine(display::Picture& f, const ViewCamera& c, const GlobeAxes& g, const ViewScene& s,
                   const ViewLine& line, Counter& counter) {
  if (!(line.box_min[0] <= line.box_max[0])) return;
  double lo = 0, hi = 0;
  DotRange(g.c, line.box_min, line.box_max, lo, hi);
  if (hi < 0) return;  // wholly on the far side
  const double half_w = f.width / 2.0 / c.scale, half_h = f.height / 2.0 / c.scale;
  DotRange(g.e, line.box_min, line.box_max, lo, hi);
  if (hi < -half_w || lo > half_w) return;
  DotRange(g.n, line.box_min, line.box_max, lo, hi);
  if (hi < -half_h || lo > half_h) return;
  bool have = false;
  double px = 0, py = 0;
  for (std::uint32_t i = line.first; i < line.first + line.count; ++i) {
    const PlotPoint& p = s.points[i];
    const double v[3] = {p.x, p.y, p.z};
    if (!(map_drawing::Dot(v, g.c) >= 0)) {
      have = false;
      continue;
    }
    const double x = f.width / 2.0 + map_drawing::Dot(v, g.e) * c.scale;
    const double y = f.height / 2.0 - map_drawing::Dot(v, g.n) * c.scale;
    counter.Note(f, x, y);
    if (have) DrawFrameLine(f, px, py, x, y, s.colours[line.map]);
    px = x, py = y, have = true;
  }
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
  for (const ViewLine& line : grid.lines) DrawGlobeLine(f, c, g, grid, line, unused);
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
    const GlobeAxes g = AxesOf(camera);
    for (const ViewLine& line : scene.lines) DrawGlobeLine(frame, camera, g, scene, line, counter);
  } else {
    if (graticule) DrawMercatorGrid(frame, camera);
    for (const ViewLine& line : scene.lines) DrawMercatorLine(frame, camera, scene, line, counter);
  }
  return counter.drawn;
}
