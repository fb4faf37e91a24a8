#pragma once

#include <string>

#include "geometry/Polylines.h"

// A box of longitudes from `west` eastward to `east` and latitudes from
// `south` to `north`, degrees. Longitudes are taken modulo 360: the box
// 150,-50,210,0 runs across the 180th meridian and holds longitude -170 as
// well as 190. An east below the west is read the same way (150 to -150 is
// 150 to 210); a box 360 degrees wide or more holds every longitude.
struct ClipBox {
  double west = 0, south = 0, east = 0, north = 0;
};

// False with a message for a box that holds no area: south not below north,
// west equal to east, a value that is not finite.
bool NormaliseClipBox(ClipBox& box, std::string& error);

// Whether the point lies in the box (edges included), its longitude taken
// modulo 360. For longitudes within kClipLongitudeLimit.
bool InsideClipBox(const ClipBox& box, double lon, double lat);

// Longitudes beyond this are refused by ClipPolylines: far past any map,
// and the turns of the globe a segment spans stay few.
inline constexpr double kClipLongitudeLimit = 1e6;

// Cuts every line of `in` at the edges of the box: the parts inside become
// lines of their own, each beginning or ending at the point where the line
// crosses the edge (a new point, exactly on the edge), so a coastline that
// leaves the box and comes back gives two lines. A segment is the straight
// line between its points as they are stored (from 179 to -179 it runs
// 358 degrees west); where it meets the box at several turns of the globe,
// each meeting is a part. Points inside are kept as they are, with their
// origin. A closed ring whose first point lies inside keeps its part
// through that point as one line. A part that only touches the box at one
// point is dropped, a one-point line inside is kept. False with a message
// when a longitude lies beyond kClipLongitudeLimit.
bool ClipPolylines(const Polylines& in, const ClipBox& box, Polylines& out, std::string& error);
