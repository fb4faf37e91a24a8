/*
 * Converts between lists of (longitude, latitude) pairs and Polylines, one polyline per list, so
 * the geometry tests can write their inputs and expected results as literals.
 */
#pragma once

#include <utility>
#include <vector>

#include "geometry/Polylines.h"

// Lines written as lists of (longitude, latitude), numbered in order as
// input points, and back.
using PointList = std::vector<std::pair<double, double>>;

inline geometry::Polylines MakeLines(const std::vector<PointList>& lists) {
  geometry::Polylines lines;
  for (const PointList& list : lists) {
    geometry::StartPolyline(lines);
    // Each point's number is lon.size() before it is added, so numbers run on across lines: {{a,
    // b}, {c}} numbers a, b, c as 0, 1, 2.
    for (const auto& [lon, lat] : list)
      geometry::AddPolylinePoint(lines, lon, lat, static_cast<std::int64_t>(lines.lon.size()));
  }
  return lines;
}

inline std::vector<PointList> ListLines(const geometry::Polylines& lines) {
  std::vector<PointList> lists;
  for (std::size_t k = 0; k < lines.starts.size(); ++k) {
    lists.emplace_back();
    for (std::size_t i = lines.starts[k]; i < geometry::PolylineEnd(lines, k); ++i)
      lists.back().emplace_back(lines.lon[i], lines.lat[i]);
  }
  return lists;
}
