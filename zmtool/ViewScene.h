#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/Picture.h"
#include "zmtool/MapDrawing.h"

// What zmtool view shows: the points of every file named, held once, cut
// into pieces of polylines, each with its bounds so a frame skips the
// pieces it cannot touch without looking at their points. A long polyline
// is cut into pieces of at most kViewPieceLength points, each piece
// starting on the last point of the one before, so a frame that shows a
// bit of a long coast reads only the pieces there.

inline constexpr std::uint32_t kViewPieceLength = 64;

struct ViewLine {
  std::uint32_t first = 0, count = 0;  // points [first, first + count)
  std::uint32_t map = 0;               // the file's index: its colour
  // The first point is the last of the piece before, of the same polyline:
  // drawn by both, counted once.
  bool continues = false;
  // Longitudes run on from point to point (see ViewScene::lon), so a line
  // across the 180th meridian has a box a few degrees wide, not 360.
  float lon_min = 0, lon_max = 0, lat_min = 0, lat_max = 0;
  float merc_min = 0, merc_max = 0;                      // of the finite Mercator ordinates
  float box_min[3] = {0, 0, 0}, box_max[3] = {0, 0, 0};  // of the unit vectors
  // The bounding cap of the unit vectors' directions: every one lies within
  // the angle whose cosine is `cap_cos` of `cap` (a unit vector); -1 when
  // they may lie anywhere. `unit` is false when a stored vector is not of
  // unit length (damage), which the caps of places cannot bound.
  float cap[3] = {0, 0, 1};
  float cap_cos = -1;
  bool unit = true;
};

struct ViewDetail;

struct ViewScene {
  std::vector<PlotPoint> points;
  // Each point's longitude taken by whole turns to within half a turn of
  // the point before it in its polyline: every step is drawn the short way.
  std::vector<float> lon;
  std::vector<ViewLine> lines;
  std::vector<display::Rgb> colours;  // per file
  Region data;                        // the points' region (the world when none)
  // What the frames work out from the points when first needed and keep:
  // the pieces by place, the simplified copies (ViewDetail.h).
  std::shared_ptr<ViewDetail> detail;
};

// Reads every file (map files, raw text) into the scene, coloured by
// `styles` (plot's defaults after them). False after complaining when one
// cannot be read: nothing is shown then.
bool LoadViewScene(const std::vector<std::string>& files, const std::vector<LineStyle>& styles,
                   ViewScene& scene);

// Cuts `points` of map `map` into pieces, appending to the scene.
void AddViewPoints(ViewScene& scene, std::uint32_t map, const std::vector<PlotPoint>& points);
