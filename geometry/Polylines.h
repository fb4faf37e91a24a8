#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace geometry {

// Polylines on the plane of longitude (x) and latitude (y) in degrees, all
// points of all lines in one run of arrays. Every point knows where it came
// from: the number of the input point it is, or kNewPoint for a point made
// here (where a line crosses the edge of a clipping box).
inline constexpr std::int64_t kNewPoint = -1;

struct Polylines {
  std::vector<double> lon, lat;
  std::vector<std::int64_t> origin;
  std::vector<std::size_t> starts;  // the first point of each line, ascending
};

inline std::size_t PolylineCount(const Polylines& lines) {
  return lines.starts.size();
}

// One past the last point of line `k`.
inline std::size_t PolylineEnd(const Polylines& lines, std::size_t k) {
  return k + 1 < lines.starts.size() ? lines.starts[k + 1] : lines.lon.size();
}

inline void StartPolyline(Polylines& lines) {
  lines.starts.push_back(lines.lon.size());
}

inline void AddPolylinePoint(Polylines& lines, double lon, double lat, std::int64_t origin) {
  lines.lon.push_back(lon);
  lines.lat.push_back(lat);
  lines.origin.push_back(origin);
}

// Keeps the lines whose flag (one a line) is set, in their order, moving
// their points down in place: no second copy of the points is made.
inline void KeepFlaggedPolylines(Polylines& lines, const std::vector<std::uint8_t>& keep) {
  const std::size_t count = lines.starts.size();
  std::size_t kept = 0, out = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t first = lines.starts[k], end = PolylineEnd(lines, k);
    if (!keep[k]) continue;
    lines.starts[kept++] = out;
    for (std::size_t i = first; i < end; ++i, ++out) {
      lines.lon[out] = lines.lon[i];
      lines.lat[out] = lines.lat[i];
      lines.origin[out] = lines.origin[i];
    }
  }
  lines.starts.resize(kept);
  lines.lon.resize(out);
  lines.lat.resize(out);
  lines.origin.resize(out);
}

// A closed ring: at least four points, the last the same place as the first.
inline bool IsClosedRing(const Polylines& lines, std::size_t k) {
  const std::size_t first = lines.starts[k], end = PolylineEnd(lines, k);
  return end - first >= 4 && lines.lon[first] == lines.lon[end - 1] &&
         lines.lat[first] == lines.lat[end - 1];
}

}  // namespace geometry
