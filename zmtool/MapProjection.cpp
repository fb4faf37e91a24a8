#include "zmtool/MapProjection.h"

#include <algorithm>
#include <cmath>

using common::ExtendedFromInt64;
using common::ExtendedToDouble;
using common::ExtendedToFloat;
using common::Magnitude;
using mapdata::MapPoint;

namespace map_drawing {

namespace {

double Outside(double lon, const PlaneMap& m) {
  return lon < m.lon_min ? m.lon_min - lon : lon > m.lon_max ? lon - m.lon_max : 0;
}

}  // namespace

double MercatorOf(double lat_degrees) {
  const double s = std::sin(lat_degrees * kDegree);
  return 0.5 * std::log((1 + s) / (1 - s));
}

double PlaneY(Projection projection, double lat_degrees, double mercator) {
  return projection == Projection::kMercator ? mercator : lat_degrees * kDegree;
}

PlaneMap FitPlane(const PlotFrame& f, const Margins& margins) {
  const Region& r = f.region;
  const double lat_min =
      f.projection == Projection::kMercator ? std::max(r.lat_min, -89.9) : r.lat_min;
  const double lat_max =
      f.projection == Projection::kMercator ? std::min(r.lat_max, 89.9) : r.lat_max;
  const double x_min = r.lon_min * kDegree, x_max = r.lon_max * kDegree;
  const double y_min =
      f.projection == Projection::kMercator ? MercatorOf(lat_min) : lat_min * kDegree;
  const double y_max =
      f.projection == Projection::kMercator ? MercatorOf(lat_max) : lat_max * kDegree;
  PlaneMap m;
  const double room_w = f.width - margins.left - margins.right;
  const double room_h = f.height - margins.top - margins.bottom;
  m.scale = std::min(room_w / (x_max - x_min), room_h / (y_max - y_min) * f.pixel_aspect);
  m.scale_y = m.scale / f.pixel_aspect;
  const double used_w = (x_max - x_min) * m.scale, used_h = (y_max - y_min) * m.scale_y;
  m.left = (margins.left + f.width - margins.right - used_w) / 2;
  m.top = (margins.top + f.height - margins.bottom - used_h) / 2;
  m.right = m.left + used_w;
  m.bottom = m.top + used_h;
  m.x0 = x_min - m.left / m.scale;
  m.y0 = y_max + m.top / m.scale_y;
  m.lon_min = r.lon_min;
  m.lon_max = r.lon_max;
  return m;
}

// Where a longitude and a projected y lie on the page.
double PlaneX(double lon, const PlaneMap& m) {
  return (lon * kDegree - m.x0) * m.scale;
}

double PlaneRow(double y, const PlaneMap& m) {
  return (m.y0 - y) * m.scale_y;
}

// The longitude a point is drawn at: of the places a whole number of turns
// apart, the one in the region or nearest it, the point's own on a tie. So
// 150/210 shows the Pacific from the stored -180..180, and a line that runs
// on out of the region keeps its direction to the frame.
double WrapLongitude(double lon, const PlaneMap& m) {
  if (!std::isfinite(lon) || std::fabs(lon) > kWrapLimit || Outside(lon, m) == 0) return lon;
  const double turns = std::round(((m.lon_min + m.lon_max) / 2 - lon) / 360);
  double best = lon;
  for (double k = turns - 1; k <= turns + 1; ++k) {
    const double there = lon + 360 * k;
    if (Outside(there, m) < Outside(best, m)) best = there;
  }
  return best;
}

GlobeView MakeGlobe(const PlotFrame& f, const Margins& margins) {
  const double la = f.center_lat * kDegree, lo = f.center_lon * kDegree;
  GlobeView g{};
  g.c[0] = std::cos(la) * std::cos(lo), g.c[1] = std::cos(la) * std::sin(lo), g.c[2] = std::sin(la);
  g.e[0] = -std::sin(lo), g.e[1] = std::cos(lo), g.e[2] = 0;
  g.n[0] = -std::sin(la) * std::cos(lo), g.n[1] = -std::sin(la) * std::sin(lo),
  g.n[2] = std::cos(la);
  g.cx = f.width / 2.0;
  g.cy = f.height / 2.0;
  g.radius_x =
      std::min(f.width / 2.0 - margins.left, (f.height / 2.0 - margins.top) * f.pixel_aspect);
  g.radius_y = g.radius_x / f.pixel_aspect;
  return g;
}

double Dot(const double a[3], const double b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The latitudes a plane map spans: Mercator stops short of the poles.
double PlaneLatMin(const PlotFrame& f) {
  return f.projection == Projection::kMercator ? std::max(f.region.lat_min, -89.9)
                                               : f.region.lat_min;
}

double PlaneLatMax(const PlotFrame& f) {
  return f.projection == Projection::kMercator ? std::min(f.region.lat_max, 89.9)
                                               : f.region.lat_max;
}

}  // namespace map_drawing

using namespace map_drawing;

bool ParseProjection(const std::string& name, Projection& projection) {
  if (name == "mercator") {
    projection = Projection::kMercator;
  } else if (name == "globe") {
    projection = Projection::kGlobe;
  } else if (name == "plain") {
    projection = Projection::kPlain;
  } else {
    return false;
  }
  return true;
}

PlotPoint ToPlotPoint(const MapPoint& point) {
  PlotPoint p;
  p.starts_polyline = point.starts_polyline;
  p.lon = ExtendedToFloat(point.longitude);
  p.lat = ExtendedToFloat(point.latitude);
  if (point.has_derived) {
    p.mercator = ExtendedToFloat(point.mercator);
    p.x = ExtendedToFloat(point.x);
    p.y = ExtendedToFloat(point.y);
    p.z = ExtendedToFloat(point.z);
  } else {
    // ZM0 stores neither; near the poles the ordinate grows without bound,
    // and the plane projections break the line where it is not finite.
    const double lat = ExtendedToDouble(point.latitude) * kDegree;
    const double lon = ExtendedToDouble(point.longitude) * kDegree;
    p.mercator = Magnitude(point.latitude) < ExtendedFromInt64(90)
                     ? static_cast<float>(MercatorOf(ExtendedToDouble(point.latitude)))
                     : NAN;
    p.x = static_cast<float>(std::cos(lat) * std::cos(lon));
    p.y = static_cast<float>(std::cos(lat) * std::sin(lon));
    p.z = static_cast<float>(std::sin(lat));
  }
  return p;
}

Region DataRegion(const std::vector<std::vector<PlotPoint>>& maps) {
  Region r{1e30, -1e30, 1e30, -1e30};
  for (const auto& points : maps) {
    for (const PlotPoint& p : points) {
      if (!std::isfinite(p.lon) || !std::isfinite(p.lat)) continue;
      r.lon_min = std::min<double>(r.lon_min, p.lon);
      r.lon_max = std::max<double>(r.lon_max, p.lon);
      r.lat_min = std::min<double>(r.lat_min, p.lat);
      r.lat_max = std::max<double>(r.lat_max, p.lat);
    }
  }
  if (r.lon_min > r.lon_max) return Region{-180, 180, -90, 90};
  return r;
}

Region DefaultRegion(const Region& data, Projection projection) {
  Region r = data;
  // A damaged or far-out point must not stretch the map beyond what a
  // projection shows; it is clipped when drawn.
  r.lon_min = std::clamp(r.lon_min, -kLongitudeLimit, kLongitudeLimit);
  r.lon_max = std::clamp(r.lon_max, -kLongitudeLimit, kLongitudeLimit);
  r.lat_min = std::clamp(r.lat_min, -90.0, 90.0);
  r.lat_max = std::clamp(r.lat_max, -90.0, 90.0);
  if (projection == Projection::kMercator) {
    r.lat_min = std::clamp(r.lat_min, -kMercatorLatLimit, kMercatorLatLimit);
    r.lat_max = std::clamp(r.lat_max, -kMercatorLatLimit, kMercatorLatLimit);
  }
  // A single point, or points on one line, still get an area around them.
  if (r.lon_max - r.lon_min < 1e-6) r.lon_min -= 0.5, r.lon_max += 0.5;
  if (r.lat_max - r.lat_min < 1e-6) r.lat_min -= 0.5, r.lat_max += 0.5;
  return r;
}

double EastEdge(double west, double east) {
  if (east > west) return east;
  return east + 360 * (std::floor((west - east) / 360) + 1);
}
