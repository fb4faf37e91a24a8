/*
 * Measures lines on a sphere. Each segment's great-circle length comes from the haversine form,
 * with the longitude step taken the short way, and the lengths are summed per line.
 * DropShortPolylines flags each line by that sum and hands the flags to KeepFlaggedPolylines.
 */
#include "geometry/Measure.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "geometry/Meridian.h"

namespace geometry {

namespace {

constexpr double kEarthRadiusKm = 6371.0088;
constexpr double kRadians = std::numbers::pi / 180;

// The haversine form: sound for the short segments of coastlines, where
// the law of cosines loses its digits.
double GreatCircleKm(double lon0, double lat0, double lon1, double lat1) {
  const double s_lat = std::sin((lat1 - lat0) * kRadians / 2);
  const double s_lon = std::sin(geometry::ShortWayDifference(lon0, lon1) * kRadians / 2);
  const double h =
      s_lat * s_lat + std::cos(lat0 * kRadians) * std::cos(lat1 * kRadians) * s_lon * s_lon;
  // Rounding can push h a hair above 1, where asin has no real value; fmin holds it at 1, half the
  // globe around.
  return 2 * kEarthRadiusKm * std::asin(std::sqrt(std::fmin(1.0, h)));
}

}  // namespace

double PolylineLengthKm(const Polylines& lines, std::size_t k) {
  double length = 0;
  const std::size_t end = PolylineEnd(lines, k);
  for (std::size_t i = lines.starts[k]; i + 1 < end; ++i)
    length += GreatCircleKm(lines.lon[i], lines.lat[i], lines.lon[i + 1], lines.lat[i + 1]);
  return length;
}

void DropShortPolylines(Polylines& lines, double min_km) {
  std::vector<std::uint8_t> keep(lines.starts.size());
  for (std::size_t k = 0; k < lines.starts.size(); ++k)
    keep[k] = PolylineLengthKm(lines, k) < min_km ? 0 : 1;
  KeepFlaggedPolylines(lines, keep);
}

}  // namespace geometry
