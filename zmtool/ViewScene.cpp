#include "zmtool/ViewScene.h"

#include <algorithm>
#include <cmath>

#include "zmtool/MapLoading.h"
#include "zmtool/ViewDetail.h"

namespace {

display::Rgb ToRgb(const ::Rgb& c) {
  auto channel = [](double v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
  };
  return {channel(c.r), channel(c.g), channel(c.b)};
}

// plot's colours are for paper; the view draws on black.
display::Rgb ViewColour(std::size_t index) {
  static const display::Rgb kCycle[] = {{224, 224, 224}, {255, 107, 91},  {95, 168, 255},
                                        {95, 211, 139},  {196, 144, 224}, {255, 160, 64}};
  return kCycle[index % (sizeof kCycle / sizeof kCycle[0])];
}

void StartLine(ViewLine& line, std::uint32_t first, std::uint32_t map) {
  line = ViewLine{};
  line.first = first;
  line.map = map;
  line.lon_min = line.lat_min = line.merc_min = INFINITY;
  line.lon_max = line.lat_max = line.merc_max = -INFINITY;
  for (int i = 0; i < 3; ++i) line.box_min[i] = INFINITY, line.box_max[i] = -INFINITY;
}

void Extend(ViewLine& line, const PlotPoint& p, float lon) {
  ++line.count;
  if (std::isfinite(lon) && std::isfinite(p.lat)) {
    line.lon_min = std::min(line.lon_min, lon);
    line.lon_max = std::max(line.lon_max, lon);
    line.lat_min = std::min(line.lat_min, p.lat);
    line.lat_max = std::max(line.lat_max, p.lat);
  }
  if (std::isfinite(p.mercator)) {
    line.merc_min = std::min(line.merc_min, p.mercator);
    line.merc_max = std::max(line.merc_max, p.mercator);
  }
  const float v[3] = {p.x, p.y, p.z};
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(v[i])) continue;
    line.box_min[i] = std::min(line.box_min[i], v[i]);
    line.box_max[i] = std::max(line.box_max[i], v[i]);
  }
}

// Stored unit vectors are singles: their lengths stay this close to 1.
constexpr double kUnitSlack = 1e-3;
// The cap is widened by this cosine, above the singles' rounding, so that
// no direction in it is missed.
constexpr double kCapSlack = 1e-6;

// The piece's cap: the middle is the directions' mean, the radius that of
// the farthest. A vector that is not of unit length (or not finite)
// leaves the cap open.
void SetCap(ViewLine& line, const std::vector<PlotPoint>& points) {
  double sum[3] = {0, 0, 0};
  for (std::uint32_t i = line.first; i < line.first + line.count; ++i) {
    const PlotPoint& p = points[i];
    const double length = std::sqrt(double{p.x} * p.x + double{p.y} * p.y + double{p.z} * p.z);
    if (!(std::fabs(length - 1) <= kUnitSlack)) {
      line.unit = false;
      return;
    }
    sum[0] += p.x / length, sum[1] += p.y / length, sum[2] += p.z / length;
  }
  const double norm = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
  if (!(norm > 1e-9 * line.count)) return;
  double least = 1;
  for (int k = 0; k < 3; ++k) line.cap[k] = static_cast<float>(sum[k] / norm);
  for (std::uint32_t i = line.first; i < line.first + line.count; ++i) {
    const PlotPoint& p = points[i];
    const double length = std::sqrt(double{p.x} * p.x + double{p.y} * p.y + double{p.z} * p.z);
    least = std::min(
        least, (line.cap[0] * double{p.x} + line.cap[1] * double{p.y} + line.cap[2] * double{p.z}) /
                   length);
  }
  line.cap_cos = static_cast<float>(std::max(least - kCapSlack, -1.0));
}

// `lon` by whole turns to within half a turn of `before`. A damaged
// longitude far out stays as it is, off every view.
float RunOn(float lon, float before) {
  if (!std::isfinite(lon) || !std::isfinite(before) || std::fabs(lon) > 1080) return lon;
  return lon + 360.0f * std::round((before - lon) / 360.0f);
}

}  // namespace

void AddViewPoints(ViewScene& scene, std::uint32_t map, const std::vector<PlotPoint>& points) {
  ViewLine line;
  bool open = false;
  const auto close = [&scene, &line]() {
    SetCap(line, scene.points);
    scene.lines.push_back(line);
  };
  for (const PlotPoint& p : points) {
    const auto index = static_cast<std::uint32_t>(scene.points.size());
    if (p.starts_polyline || !open) {
      if (open) close();
      StartLine(line, index, map);
      open = true;
      scene.lon.push_back(p.lon);
    } else {
      scene.lon.push_back(RunOn(p.lon, scene.lon.back()));
      if (line.count == kViewPieceLength) {
        // The next piece starts on this piece's last point.
        close();
        StartLine(line, index - 1, map);
        line.continues = true;
        Extend(line, scene.points.back(), scene.lon[index - 1]);
      }
    }
    scene.points.push_back(p);
    Extend(line, p, scene.lon.back());
  }
  if (open) close();
  scene.detail = std::make_shared<ViewDetail>();
}

bool LoadViewScene(const std::vector<std::string>& files, const std::vector<LineStyle>& styles,
                   ViewScene& scene) {
  std::vector<std::vector<PlotPoint>> maps(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!LoadMapPoints(files[i], "view", maps[i])) return false;
  }
  scene.data = DataRegion(maps);
  for (std::size_t i = 0; i < maps.size(); ++i) {
    scene.colours.push_back(i < styles.size() ? ToRgb(styles[i].color) : ViewColour(i));
    AddViewPoints(scene, static_cast<std::uint32_t>(i), maps[i]);
    std::vector<PlotPoint>().swap(maps[i]);
  }
  return true;
}
