#include "geometry/Clip.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/Meridian.h"

namespace geometry {

namespace {

// The box with its longitudes in long double: the edges of its copies one
// turn of the globe apart, west + 360 k and east + 360 k, are formed there,
// and the same long double value decides both whether a point is inside
// and where a segment enters. So a point found inside is the very end of
// the part its segment gives, never a crossing a hair away from it.
struct Frame {
  long double west, east;
  double south, north;
  bool every_longitude;
};

Frame MakeFrame(const geometry::GeoBox& box) {
  return {box.west, box.east, box.south, box.north, box.east - box.west >= 360};
}

long double CopyWest(const Frame& f, long long k) {
  return f.west + 360.0L * static_cast<long double>(k);
}
long double CopyEast(const Frame& f, long long k) {
  return f.east + 360.0L * static_cast<long double>(k);
}

// The turn k whose copy holds the longitude, or false; the caller keeps
// longitudes within kClipLongitudeLimit.
bool FindCopy(const Frame& f, double lon, long long& k) {
  if (f.every_longitude) {
    k = 0;
    return true;
  }
  const long long guess = static_cast<long long>(std::floor((lon - f.west) / 360.0L));
  for (long long c = guess - 1; c <= guess + 1; ++c) {
    if (lon >= CopyWest(f, c) && lon <= CopyEast(f, c)) {
      k = c;
      return true;
    }
  }
  return false;
}

bool InsideFrame(const Frame& f, double lon, double lat) {
  long long k;
  return lat >= f.south && lat <= f.north && FindCopy(f, lon, k);
}

enum class Edge { kNone, kWest, kEast, kSouth, kNorth };

// The part of a segment inside one copy of the box: parameters t0..t1 along
// it (0 at its first point, 1 at its last) and the edges it enters and
// leaves by (kNone at the segment's own ends).
struct Part {
  long double t0 = 0, t1 = 1;
  Edge enter = Edge::kNone, leave = Edge::kNone;
  long long copy = 0;
};

// One bound of Liang and Barsky's clipping: the points with
// `delta` * t >= `room` are inside. An end of the segment that is inside
// gives t exactly 0 or at least 1: rounding keeps the sign of `room` and
// the order of `room` against `delta`.
bool ClipBound(long double delta, long double room, Edge edge, Part& part) {
  if (delta == 0) return room <= 0;
  const long double t = room / delta;
  if (delta > 0) {
    if (t > part.t0) part.t0 = t, part.enter = edge;
  } else {
    if (t < part.t1) part.t1 = t, part.leave = edge;
  }
  return part.t0 <= part.t1;
}

bool ClipToCopy(const Frame& f, long long k, double x0, double y0, long double x1, double y1,
                Part& part) {
  part = Part{};
  part.copy = k;
  const long double dx = x1 - x0;
  const long double dy = static_cast<long double>(y1) - y0;
  if (!f.every_longitude) {
    // x >= west: dx * t >= west - x0; x <= east: -dx * t >= x0 - east.
    if (!ClipBound(dx, CopyWest(f, k) - x0, Edge::kWest, part)) return false;
    if (!ClipBound(-dx, x0 - CopyEast(f, k), Edge::kEast, part)) return false;
  }
  if (!ClipBound(dy, static_cast<long double>(f.south) - y0, Edge::kSouth, part)) return false;
  if (!ClipBound(-dy, y0 - static_cast<long double>(f.north), Edge::kNorth, part)) return false;
  return true;
}

// The parts of a segment inside the box, in the order the segment meets
// them. Copies of the box are disjoint, so the parts are too. `x1` is the
// end the short way.
void ClipSegment(const Frame& f, double x0, double y0, long double x1, double y1,
                 std::vector<Part>& parts) {
  parts.clear();
  long long first = 0, last = 0;
  if (!f.every_longitude) {
    const long double low = std::min<long double>(x0, x1), high = std::max<long double>(x0, x1);
    first = static_cast<long long>(std::floor((low - f.west) / 360.0L)) - 1;
    last = static_cast<long long>(std::floor((high - f.west) / 360.0L)) + 1;
  }
  Part part;
  for (long long k = first; k <= last; ++k) {
    if (ClipToCopy(f, k, x0, y0, x1, y1, part)) parts.push_back(part);
  }
  if (x1 < x0) std::reverse(parts.begin(), parts.end());
}

// Clamps into [low, high] and makes sure the double lies in the long double
// range, moving it one step inward where rounding took it out.
double ClampInside(long double value, long double low, long double high) {
  value = std::clamp(value, low, high);
  double result = static_cast<double>(value);
  if (result < low) result = std::nextafter(result, HUGE_VAL);
  if (result > high) result = std::nextafter(result, -HUGE_VAL);
  return result;
}

// The point where the segment crosses `edge` at t: exactly on that edge,
// the other coordinate interpolated and held within the segment and the
// box, so that the new point itself is inside.
void CrossingPoint(const Frame& f, const Part& part, long double t, Edge edge, double x0, double y0,
                   long double x1, double y1, double& lon, double& lat) {
  const long double west = f.every_longitude ? -HUGE_VALL : CopyWest(f, part.copy);
  const long double east = f.every_longitude ? HUGE_VALL : CopyEast(f, part.copy);
  const long double lx = std::max(std::min<long double>(x0, x1), west);
  const long double hx = std::min(std::max<long double>(x0, x1), east);
  const long double ly = std::max<long double>(std::min(y0, y1), f.south);
  const long double hy = std::min<long double>(std::max(y0, y1), f.north);
  const long double x = x0 + (x1 - x0) * t;
  const long double y = y0 + (static_cast<long double>(y1) - y0) * t;
  switch (edge) {
    case Edge::kWest:
      lon = ClampInside(west, west, east);
      lat = ClampInside(y, ly, hy);
      break;
    case Edge::kEast:
      lon = ClampInside(east, west, east);
      lat = ClampInside(y, ly, hy);
      break;
    case Edge::kSouth:
    case Edge::kNorth:
      lat = edge == Edge::kSouth ? f.south : f.north;
      lon = ClampInside(x, lx, hx);
      break;
    case Edge::kNone:
      lon = static_cast<double>(x);
      lat = static_cast<double>(y);
      break;
  }
}

// A crossing lies on the side of its segment's first point; where both
// points of the segment lie within -180..180, as GIS data does, so does
// the crossing (190 is written -170). A turn off is exact here, and the
// point stays in the box: its copy a turn away holds it.
double FoldNewLongitude(double lon, double x0, double x1) {
  if (std::fabs(lon) <= 180 || std::fabs(x0) > 180 || std::fabs(x1) > 180) return lon;
  return lon > 0 ? lon - 360 : lon + 360;
}

// The lines of one input line as they are cut, written straight into the
// output; a part that ends with fewer than two points is taken back.
struct Cutter {
  Polylines& out;
  bool open = false;
  std::size_t parts_begin = 0;  // the output's line count before this line

  void Open() {
    StartPolyline(out);
    open = true;
  }
  void Close() {
    if (!open) return;
    open = false;
    const std::size_t first = out.starts.back();
    if (out.lon.size() - first >= 2) return;
    out.lon.resize(first), out.lat.resize(first), out.origin.resize(first);
    out.starts.pop_back();
  }
  void Add(double lon, double lat, std::int64_t origin) {
    const std::size_t n = out.lon.size();
    if (origin == kNewPoint && n > out.starts.back() && out.lon[n - 1] == lon &&
        out.lat[n - 1] == lat) {
      return;
    }
    AddPolylinePoint(out, lon, lat, origin);
  }
};

// A closed ring cut into parts, whose first part begins at its first point
// and last part ends at its last (the same place): the two are one line.
void JoinAtRingStart(Polylines& out, std::size_t parts_begin, const Polylines& in,
                     std::size_t first, std::size_t end) {
  const std::size_t parts = out.starts.size() - parts_begin;
  if (parts < 2) return;
  const std::size_t head = out.starts[parts_begin], tail = out.starts.back();
  if (out.origin[head] != in.origin[first] || out.origin.back() != in.origin[end - 1]) return;
  // The last part, then the first without its first point (the ring's
  // closing point is the last part's end), then the parts between.
  Polylines joined;
  const std::size_t head_end = PolylineEnd(out, parts_begin);
  StartPolyline(joined);
  for (std::size_t i = tail; i < out.lon.size(); ++i)
    AddPolylinePoint(joined, out.lon[i], out.lat[i], out.origin[i]);
  for (std::size_t i = head + 1; i < head_end; ++i)
    AddPolylinePoint(joined, out.lon[i], out.lat[i], out.origin[i]);
  for (std::size_t k = parts_begin + 1; k + 1 < out.starts.size(); ++k) {
    StartPolyline(joined);
    for (std::size_t i = out.starts[k]; i < PolylineEnd(out, k); ++i)
      AddPolylinePoint(joined, out.lon[i], out.lat[i], out.origin[i]);
  }
  out.lon.resize(head), out.lat.resize(head), out.origin.resize(head);
  out.starts.resize(parts_begin);
  for (std::size_t k = 0; k < joined.starts.size(); ++k) {
    StartPolyline(out);
    for (std::size_t i = joined.starts[k]; i < PolylineEnd(joined, k); ++i)
      AddPolylinePoint(out, joined.lon[i], joined.lat[i], joined.origin[i]);
  }
}

void CutPolyline(const Frame& f, const Polylines& in, std::size_t k, Polylines& out,
                 std::vector<Part>& parts) {
  const std::size_t first = in.starts[k], end = PolylineEnd(in, k);
  Cutter cut{out, false, out.starts.size()};
  if (InsideFrame(f, in.lon[first], in.lat[first])) {
    cut.Open();
    cut.Add(in.lon[first], in.lat[first], in.origin[first]);
  }
  if (end - first == 1) {
    // A one-point line inside stays a one-point line.
    cut.open = false;
    return;
  }
  for (std::size_t i = first; i + 1 < end; ++i) {
    const double x0 = in.lon[i], y0 = in.lat[i], x1 = in.lon[i + 1], y1 = in.lat[i + 1];
    const long double end = geometry::ShortWayLongitude(x0, x1);
    ClipSegment(f, x0, y0, end, y1, parts);
    for (const Part& part : parts) {
      // A segment that only touches the box on its way.
      if (part.t0 == part.t1 && part.t0 > 0 && part.t1 < 1) continue;
      if (part.t0 > 0) {
        cut.Close();
        cut.Open();
        if (part.t0 >= 1) {
          cut.Add(x1, y1, in.origin[i + 1]);
          continue;
        }
        double lon, lat;
        CrossingPoint(f, part, part.t0, part.enter, x0, y0, end, y1, lon, lat);
        cut.Add(FoldNewLongitude(lon, x0, x1), lat, kNewPoint);
      } else if (!cut.open) {
        cut.Open();
        cut.Add(x0, y0, in.origin[i]);
      }
      if (part.t1 >= 1) {
        cut.Add(x1, y1, in.origin[i + 1]);
      } else {
        if (part.t1 > part.t0) {
          double lon, lat;
          CrossingPoint(f, part, part.t1, part.leave, x0, y0, end, y1, lon, lat);
          cut.Add(FoldNewLongitude(lon, x0, x1), lat, kNewPoint);
        }
        cut.Close();
      }
    }
  }
  cut.Close();
  if (IsClosedRing(in, k)) JoinAtRingStart(out, cut.parts_begin, in, first, end);
}

}  // namespace

bool InsideGeoBox(const geometry::GeoBox& box, double lon, double lat) {
  return InsideFrame(MakeFrame(box), lon, lat);
}

bool ClipPolylines(const Polylines& in, const geometry::GeoBox& box, Polylines& out,
                   std::string& error) {
  const Frame f = MakeFrame(box);
  for (std::size_t i = 0; i < in.lon.size(); ++i) {
    if (!(std::fabs(in.lon[i]) <= kClipLongitudeLimit)) {
      error = "a longitude beyond 1000000 degrees cannot be clipped";
      return false;
    }
  }
  out = Polylines{};
  std::vector<Part> parts;
  for (std::size_t k = 0; k < in.starts.size(); ++k) CutPolyline(f, in, k, out, parts);
  return true;
}

}  // namespace geometry
