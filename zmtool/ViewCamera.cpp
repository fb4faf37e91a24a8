/*
 * Converts between places in degrees and frame pixels for a camera that shows either a Mercator
 * map or an orthographic globe, and moves that camera. CameraForRegion, PanCamera and ZoomCamera
 * each finish in BoundCamera, so the cameras they give keep a finite middle, a longitude in
 * -180..180 and a scale within kMinScale..kMaxScale. The frame's middle pixel is always the
 * camera's lat and lon.
 */
#include "zmtool/ViewCamera.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "zmtool/MapProjection.h"

using map_drawing::kDegree;
using map_drawing::MercatorOf;

namespace {

constexpr double kEarthRadiusKm = 6371.0;
// From the whole world in a few pixels (a small terminal's half blocks
// need it) to a few millimetres a pixel.
constexpr double kMinScale = 1, kMaxScale = 1e9;

// Turns a Mercator y back into degrees of latitude: 0 gives 0, and about 1.317 gives about 60.
double LatOfMercator(double y) {
  return std::atan(std::sinh(y)) / kDegree;
}

// Brings a longitude into -180..180 by whole turns: 190 gives -170, and -200 gives 160.
double Wrap180(double lon) {
  return lon - 360 * std::round(lon / 360);
}

// The globe's frame: where the middle faces, east and north there.
void GlobeAxes(const ViewCamera& c, double centre[3], double east[3], double north[3]) {
  // centre is the unit vector out through the middle; east and north are unit vectors tangent to
  // the sphere there, all three at right angles.
  const double la = c.lat * kDegree, lo = c.lon * kDegree;
  centre[0] = std::cos(la) * std::cos(lo), centre[1] = std::cos(la) * std::sin(lo),
  centre[2] = std::sin(la);
  east[0] = -std::sin(lo), east[1] = std::cos(lo), east[2] = 0;
  north[0] = -std::sin(la) * std::cos(lo), north[1] = -std::sin(la) * std::sin(lo),
  north[2] = std::cos(la);
}

}  // namespace

ViewCamera CameraForRegion(Projection projection, const Region& region, double center_lat,
                           double center_lon, int width, int height) {
  ViewCamera c;
  c.projection = projection;
  c.width = std::max(width, 1);
  c.height = std::max(height, 1);
  // Mercator latitudes are capped at the view limit, and y_max never falls below y_min, so an
  // upside-down region gets zero height, not a negative one.
  const double lat_min = std::max(region.lat_min, -kViewMercatorLimit);
  const double lat_max = std::min(region.lat_max, kViewMercatorLimit);
  const double span_x = std::max((region.lon_max - region.lon_min) * kDegree, 1e-9);
  const double y_min = MercatorOf(lat_min), y_max = MercatorOf(std::max(lat_max, lat_min));
  if (projection == Projection::kGlobe) {
    c.lat = center_lat;
    c.lon = center_lon;
    // The globe's radius is the scale, which never drops below 95% of half the smaller side, so
    // the whole sphere shows. A smaller region zooms in further, with its east span shortened by
    // the cosine of the middle's latitude.
    const double whole = std::min(c.width, c.height) / 2.0 * 0.95;
    const double span_y = std::max((region.lat_max - region.lat_min) * kDegree, 1e-9);
    c.scale = std::max(
        whole, std::min(c.width / (span_x * std::cos(c.lat * kDegree) + 1e-9), c.height / span_y));
  } else {
    // The middle is halfway in Mercator y, not in degrees, so latitudes 0..60 put it near 35, not
    // 30.
    c.lon = (region.lon_min + region.lon_max) / 2;
    c.lat = LatOfMercator((y_min + y_max) / 2);
    // Pixels per radian that fit both spans: longitudes -10..10 are 0.349 radians, so a 200-pixel
    // width alone allows about 573.
    c.scale = std::min(c.width / span_x, c.height / std::max(y_max - y_min, 1e-9));
  }
  BoundCamera(c);
  return c;
}

bool PlaceToPixel(const ViewCamera& c, double lat, double lon, double& x, double& y) {
  if (c.projection == Projection::kGlobe) {
    double centre[3], east[3], north[3];
    GlobeAxes(c, centre, east, north);
    const double la = lat * kDegree, lo = lon * kDegree;
    const double p[3] = {std::cos(la) * std::cos(lo), std::cos(la) * std::sin(lo), std::sin(la)};
    if (map_drawing::Dot(p, centre) < 0) return false;
    x = c.width / 2.0 + map_drawing::Dot(p, east) * c.scale;
    y = c.height / 2.0 - map_drawing::Dot(p, north) * c.scale;
    return true;
  }
  // Wrapping the difference draws a place across the date line on the near side.
  x = c.width / 2.0 + Wrap180(lon - c.lon) * kDegree * c.scale;
  y = c.height / 2.0 - (MercatorOf(lat) - MercatorOf(c.lat)) * c.scale;
  return std::isfinite(y);
}

bool PixelToPlace(const ViewCamera& c, double x, double y, double& lat, double& lon) {
  const double u = (x - c.width / 2.0) / c.scale, v = (c.height / 2.0 - y) / c.scale;
  if (c.projection == Projection::kGlobe) {
    const double r2 = u * u + v * v;
    if (r2 > 1) return false;
    double centre[3], east[3], north[3];
    GlobeAxes(c, centre, east, north);
    const double w = std::sqrt(1 - r2);
    double p[3];
    for (int i = 0; i < 3; ++i) p[i] = w * centre[i] + u * east[i] + v * north[i];
    lat = std::asin(std::clamp(p[2], -1.0, 1.0)) / kDegree;
    lon = std::atan2(p[1], p[0]) / kDegree;
    return true;
  }
  lat = LatOfMercator(MercatorOf(c.lat) + v);
  lon = Wrap180(c.lon + u / kDegree);
  return std::fabs(lat) < 90;
}

void PanCamera(ViewCamera& c, double dx, double dy) {
  if (c.projection == Projection::kGlobe) {
    // The globe turns under the hand: a drag across its middle by its
    // radius turns it by a radian.
    c.lon -= dx / c.scale / kDegree;
    c.lat += dy / c.scale / kDegree;
  } else {
    c.lon -= dx / c.scale / kDegree;
    // Panning moves Mercator y, so a drag shifts the map by the same pixels at any latitude.
    c.lat = LatOfMercator(MercatorOf(c.lat) + dy / c.scale);
  }
  BoundCamera(c);
}

void ZoomCamera(ViewCamera& c, double factor, double x, double y) {
  double lat0 = 0, lon0 = 0;
  const bool known = PixelToPlace(c, x, y, lat0, lon0);
  c.scale = std::clamp(c.scale * factor, kMinScale, kMaxScale);
  if (!known) return;
  if (c.projection == Projection::kGlobe) {
    // The place under the pointer is brought back under it, near enough
    // for a hand on a wheel.
    double lat1 = 0, lon1 = 0;
    if (PixelToPlace(c, x, y, lat1, lon1)) {
      c.lat += lat0 - lat1;
      c.lon += Wrap180(lon0 - lon1);
    }
  } else {
    // Solves PlaceToPixel for the middle that puts lat0, lon0 back at (x, y) at the new scale; a
    // pointer at the frame's middle leaves the middle as it was.
    c.lon = lon0 - (x - c.width / 2.0) / c.scale / kDegree;
    c.lat = LatOfMercator(MercatorOf(lat0) + (y - c.height / 2.0) / c.scale);
  }
  BoundCamera(c);
}

void BoundCamera(ViewCamera& c) {
  const double limit = c.projection == Projection::kGlobe ? 90 : kViewMercatorLimit;
  if (!std::isfinite(c.lat)) c.lat = 0;
  if (!std::isfinite(c.lon)) c.lon = 0;
  c.lat = std::clamp(c.lat, -limit, limit);
  c.lon = Wrap180(c.lon);
  c.scale = std::clamp(c.scale, kMinScale, kMaxScale);
}

double KmPerPixel(const ViewCamera& c) {
  const double km = kEarthRadiusKm / c.scale;
  // Scale is pixels per radian, so 6371 gives a kilometre a pixel; Mercator shrinks that by the
  // cosine of latitude, to half at 60 degrees.
  return c.projection == Projection::kGlobe ? km : km * std::cos(c.lat * kDegree);
}

std::string DescribeView(const ViewCamera& c) {
  char text[96];
  if (c.projection == Projection::kGlobe) {
    std::snprintf(text, sizeof text, "globe at %.2f,%.2f", c.lat, c.lon);
    return text;
  }
  // Half the width in degrees of longitude; the edges are not wrapped, so a view across the date
  // line can read past 180.
  const double half_w = c.width / 2.0 / c.scale / kDegree;
  const double y = MercatorOf(c.lat);
  std::snprintf(text, sizeof text, "%.2f/%.2f/%.2f/%.2f", c.lon - half_w, c.lon + half_w,
                LatOfMercator(y - c.height / 2.0 / c.scale),
                LatOfMercator(y + c.height / 2.0 / c.scale));
  return text;
}
