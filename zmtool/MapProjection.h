#pragma once

#include "zmtool/MapDrawing.h"

// The projections plot draws with: the plane maps (Mercator from the
// stored ordinates, plain longitude/latitude) fitted to the page, the
// longitude each point is drawn at, and the globe seen from far away.

namespace map_drawing {

constexpr double kDegree = 0.017453292519943295769;

// Mercator latitudes stop short of the poles, which lie at infinity.
constexpr double kMercatorLatLimit = 85;

// Margin around the map, in device units.
constexpr double kMargin = 10;

// A longitude further out than this is damage, not a place: it is left
// where it is (off the map) instead of being taken round to the region.
constexpr double kWrapLimit = 3 * 360;

// Plane projections: x in radians of longitude, y the Mercator ordinate or
// the latitude in radians; the page maps them with one scale for both as
// the picture is seen (a slide's pixels are taller than wide, so there it
// takes fewer of them down).
struct PlaneMap {
  double scale = 1, scale_y = 1, x0 = 0, y0 = 0;    // page = (x - x0) * scale, (y0 - y) * scale_y
  double left = 0, top = 0, right = 0, bottom = 0;  // the region on the page
  double lon_min = -180, lon_max = 180;             // the region's longitudes
};

// Room kept around the map, in device units: the margin, and beside a
// labelled graticule the labels.
struct Margins {
  double left = kMargin, top = kMargin, right = kMargin, bottom = kMargin;
};

// The globe: a unit vector is seen when it faces the viewer; the page shows
// its east and north components around the centre.
struct GlobeView {
  double c[3], e[3], n[3];
  double cx, cy, radius_x, radius_y;
};

double MercatorOf(double lat_degrees);

double PlaneY(Projection projection, double lat_degrees, double mercator);

PlaneMap FitPlane(const PlotFrame& f, const Margins& margins);

// Where a longitude and a projected y lie on the page.
double PlaneX(double lon, const PlaneMap& m);

double PlaneRow(double y, const PlaneMap& m);

// The longitude a point is drawn at: of the places a whole number of turns
// apart, the one in the region or nearest it, the point's own on a tie. So
// 150/210 shows the Pacific from the stored -180..180, and a line that runs
// on out of the region keeps its direction to the frame.
double WrapLongitude(double lon, const PlaneMap& m);

GlobeView MakeGlobe(const PlotFrame& f, const Margins& margins);

double Dot(const double a[3], const double b[3]);

// The latitudes a plane map spans: Mercator stops short of the poles.
double PlaneLatMin(const PlotFrame& f);

double PlaneLatMax(const PlotFrame& f);

}  // namespace map_drawing
