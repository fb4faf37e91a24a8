#pragma once

#include <string>

#include "zmtool/MapDrawing.h"

// Where zmtool view looks: the projection, the point in the middle of the
// frame and the scale, in pixels per radian at that point (on the globe
// its radius). Both projections share the scale, so switching keeps the
// size of what is in the middle.

struct ViewCamera {
  Projection projection = Projection::kMercator;
  double lon = 0, lat = 0;  // the middle, in degrees
  double scale = 100;
  int width = 1, height = 1;
};

// Mercator latitudes of the middle stop here; the poles lie at infinity.
constexpr double kViewMercatorLimit = 85;

// The camera that shows `region` whole in a frame of `width` x `height`
// (the globe: centred on `center_lat`, `center_lon`, the whole sphere, or
// the region's height when it is smaller).
ViewCamera CameraForRegion(Projection projection, const Region& region, double center_lat,
                           double center_lon, int width, int height);

// The frame's pixel for a place: false on the globe's far side.
bool PlaceToPixel(const ViewCamera& c, double lat, double lon, double& x, double& y);
// The place under a pixel; false off the globe or beyond the Mercator map.
bool PixelToPlace(const ViewCamera& c, double x, double y, double& lat, double& lon);

// Moves what is seen by `dx`, `dy` pixels (the map follows the hand).
void PanCamera(ViewCamera& c, double dx, double dy);
// Zooms by `factor`, the place under pixel (`x`, `y`) staying there.
void ZoomCamera(ViewCamera& c, double factor, double x, double y);
// Keeps the middle and the scale within what the projection can show.
void BoundCamera(ViewCamera& c);

// Kilometres a pixel spans in the middle of the frame.
double KmPerPixel(const ViewCamera& c);
// The view's region as W/E/S/N in degrees (Mercator), or the globe's
// middle.
std::string DescribeView(const ViewCamera& c);
