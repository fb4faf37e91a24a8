/*
 * Applies the short-way rule to longitudes. ShortWayLongitude moves a step's end by whole turns in
 * long double, and the other functions build on it, each checking JoinedTheShortWay first so that
 * short or far steps stay as stored. SplitAtMeridian builds a fresh MeridianSplit and moves it
 * into out only when some step crossed.
 */
#include "geometry/Meridian.h"

#include <utility>

namespace geometry {

long double ShortWayLongitude(double from, double to) {
  if (!JoinedTheShortWay(from, to)) return to;
  const long double step = static_cast<long double>(to) - from;
  // From 179.5 to -179.5 the step is -359, nearbyint(-0.997) is -1, and the end is -179.5 + 360 =
  // 180.5.
  const long double turns = std::nearbyint(step / 360);
  return static_cast<long double>(to) - 360 * turns;
}

double ShortWayDifference(double from, double to) {
  if (!JoinedTheShortWay(from, to)) return to - from;
  return static_cast<double>(ShortWayLongitude(from, to) - from);
}

bool UnfoldLongitudes(const Polylines& lines, std::vector<double>& lon) {
  lon = lines.lon;
  bool moved = false;
  for (std::size_t k = 0; k < lines.starts.size(); ++k) {
    for (std::size_t i = lines.starts[k] + 1; i < PolylineEnd(lines, k); ++i) {
      // lon[i - 1] is already moved, so each point lands within half a turn of its moved neighbour
      // and the turns add up along the line.
      if (!JoinedTheShortWay(lon[i - 1], lon[i])) continue;
      lon[i] = static_cast<double>(ShortWayLongitude(lon[i - 1], lon[i]));
      moved = true;
    }
  }
  return moved;
}

namespace {

// Where the segment from (x0, y0) to (x1, y1), read the short way, meets
// an odd multiple of 180: false when it meets none.
bool MeridianCrossing(double x0, double y0, double x1, double y1, long double& meridian,
                      long double& end, long double& lat) {
  end = ShortWayLongitude(x0, x1);
  if (end == x0) return false;  // 180 to -180: one place, nothing to cut
  const long double low = std::fmin(x0, end), high = std::fmax(x0, end);
  // The first odd multiple of 180 at or above low: low 179.5 gives ceil(-0.5 / 360) = 0 and
  // meridian 180, which lies below high 180.5.
  meridian = 180 * (2 * std::ceil((low - 180) / 360) + 1);
  if (meridian > high) return false;
  lat = y0 + (static_cast<long double>(y1) - y0) * ((meridian - x0) / (end - x0));
  return true;
}

void AddPoint(MeridianSplit& out, double lon, double lat) {
  const std::size_t n = out.lon.size();
  if (n > out.starts.back() && out.lon[n - 1] == lon && out.lat[n - 1] == lat) return;
  out.lon.push_back(lon);
  out.lat.push_back(lat);
}

void StartPart(MeridianSplit& out, std::size_t line) {
  out.starts.push_back(out.lon.size());
  out.line_of.push_back(line);
}

// A part the split left with one point (on the meridian) is taken back.
void DropLonePart(MeridianSplit& out) {
  if (out.lon.size() - out.starts.back() >= 2) return;
  out.lon.resize(out.starts.back());
  out.lat.resize(out.starts.back());
  out.starts.pop_back();
  out.line_of.pop_back();
}

}  // namespace

bool SplitAtMeridian(const std::vector<double>& lon, const std::vector<double>& lat,
                     const std::vector<std::size_t>& starts, MeridianSplit& out) {
  MeridianSplit split;
  bool crossed = false;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::size_t first = starts[k], end = k + 1 < starts.size() ? starts[k + 1] : lon.size();
    StartPart(split, k);
    split.lon.push_back(lon[first]);
    split.lat.push_back(lat[first]);
    for (std::size_t i = first + 1; i < end; ++i) {
      long double meridian = 0, unfolded = 0, at = 0;
      if (JoinedTheShortWay(lon[i - 1], lon[i]) &&
          MeridianCrossing(lon[i - 1], lat[i - 1], lon[i], lat[i], meridian, unfolded, at)) {
        crossed = true;
        const double crossing_lat = static_cast<double>(at);
        AddPoint(split, static_cast<double>(meridian), crossing_lat);
        DropLonePart(split);
        StartPart(split, k);
        // The new part starts on the meridian moved back by the turns the end was moved: end 180.5
        // for stored -179.5 gives 180 - 360 = -180.
        split.lon.push_back(static_cast<double>(meridian - (unfolded - lon[i])));
        split.lat.push_back(crossing_lat);
      }
      AddPoint(split, lon[i], lat[i]);
    }
    // A one-point line keeps its point; only a longer line's last part can be a lone meridian
    // point.
    if (end - first >= 2) DropLonePart(split);
  }
  if (!crossed) return false;
  out = std::move(split);
  return true;
}

}  // namespace geometry
