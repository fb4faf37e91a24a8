#pragma once

#include <string>

#include "geometry/Box.h"
#include "geometry/Polylines.h"

namespace geometry {

// Whether the point lies in the box (edges included), its longitude taken
// modulo 360. For longitudes within kClipLongitudeLimit.
bool InsideGeoBox(const geometry::GeoBox& box, double lon, double lat);

// Longitudes beyond this are refused by ClipPolylines: far past any map,
// and the turns of the globe a segment spans stay few.
inline constexpr double kClipLongitudeLimit = 1e6;

// Cuts every line of `in` at the edges of the box: the parts inside become
// lines of their own, each beginning or ending at the point where the line
// crosses the edge (a new point, exactly on the edge), so a coastline that
// leaves the box and comes back gives two lines. A segment is the straight
// line between its points the short way (Meridian.h): from 179 to -179 it
// runs 2 degrees east, across the 180th meridian. A new point takes its
// longitude from the side of the segment's first point, folded into
// -180..180 when both points of the segment lie there (a crossing at 190
// is written -170). Points inside are kept as they are, with their
// origin. A closed ring whose first point lies inside keeps its part
// through that point as one line. A part that only touches the box at one
// point is dropped, a one-point line inside is kept. False with a message
// when a longitude lies beyond kClipLongitudeLimit.
bool ClipPolylines(const Polylines& in, const geometry::GeoBox& box, Polylines& out,
                   std::string& error);

}  // namespace geometry
