#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/Picture.h"
#include "zmtool/MapDrawing.h"

// What zmtool view shows: the points of every file named, held once, cut
// into polylines, each with its bounding box so a frame skips the lines
// it cannot touch without looking at their points.

struct ViewLine {
  std::uint32_t first = 0, count = 0;  // points [first, first + count)
  std::uint32_t map = 0;               // the file's index: its colour
  // Longitudes run on from point to point (see ViewScene::lon), so a line
  // across the 180th meridian has a box a few degrees wide, not 360.
  float lon_min = 0, lon_max = 0, lat_min = 0, lat_max = 0;
  float merc_min = 0, merc_max = 0;                      // of the finite Mercator ordinates
  float box_min[3] = {0, 0, 0}, box_max[3] = {0, 0, 0};  // of the unit vectors
};

struct ViewScene {
  std::vector<PlotPoint> points;
  // Each point's longitude taken by whole turns to within half a turn of
  // the point before it in its polyline: every step is drawn the short way.
  std::vector<float> lon;
  std::vector<ViewLine> lines;
  std::vector<display::Rgb> colours;  // per file
  Region data;                        // the points' region (the world when none)
};

// Reads every file (map files, raw text) into the scene, coloured by
// `styles` (plot's defaults after them). False after complaining when one
// cannot be read: nothing is shown then.
bool LoadViewScene(const std::vector<std::string>& files, const std::vector<LineStyle>& styles,
                   ViewScene& scene);

// Cuts `points` of map `map` into lines, appending to the scene.
void AddViewPoints(ViewScene& scene, std::uint32_t map, const std::vector<PlotPoint>& points);
