// zmtool view's drawing of the crude world coastlines against the plainest
// drawing of the same points: every segment clipped and drawn on its own,
// every polyline at every turn, no bounds, no grid. Drawn from every point
// the frames are the same to the pixel, over the whole world, zoomed in
// across the 180th meridian and near the poles, on the globe at its
// horizon; from the simplified copies every lit pixel has one of the exact
// frame's next to it and the other way round; and the copies kept never
// hold more entries than the scene has points.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "zmtool/MapProjection.h"
#include "zmtool/ViewDetail.h"
#include "zmtool/ViewRaster.h"
#include "zmtool/ViewScene.h"

namespace {

using map_drawing::kDegree;
using map_drawing::MercatorOf;

constexpr display::Rgb kWhite{255, 255, 255};

const ViewScene& World() {
  static ViewScene scene = [] {
    ViewScene s;
    LineStyle white;
    white.color = {1, 1, 1};
    EXPECT_TRUE(LoadViewScene({std::string(EXAMPLES_DIR) + "/WORLD-c.ZM1"}, {white}, s));
    return s;
  }();
  return scene;
}

// The polylines of the scene as they were read: a piece that continues
// the one before belongs to its polyline.
std::vector<std::vector<std::uint32_t>> Polylines(const ViewScene& s) {
  std::vector<std::vector<std::uint32_t>> lines;
  for (const ViewLine& piece : s.lines) {
    if (!piece.continues) lines.emplace_back();
    for (std::uint32_t i = piece.first; i < piece.first + piece.count; ++i) {
      if (piece.continues && i == piece.first) continue;
      lines.back().push_back(i);
    }
  }
  return lines;
}

struct Plain {
  display::Picture frame;
  std::uint64_t landed = 0;  // points in the frame, each once
};

Plain PlainDrawing(const ViewScene& s, const ViewCamera& c) {
  Plain out;
  out.frame = display::MakeRgbPicture(c.width, c.height);
  std::vector<bool> landed(s.points.size(), false);
  const auto put = [&](std::uint32_t i, double x, double y) {
    if (x >= 0 && y >= 0 && x < c.width && y < c.height) landed[i] = true;
  };
  const double cy = MercatorOf(c.lat);
  const double la = c.lat * kDegree, lo = c.lon * kDegree;
  const double centre[3] = {std::cos(la) * std::cos(lo), std::cos(la) * std::sin(lo), std::sin(la)};
  const double east[3] = {-std::sin(lo), std::cos(lo), 0};
  const double north[3] = {-std::sin(la) * std::cos(lo), -std::sin(la) * std::sin(lo),
                           std::cos(la)};
  for (const auto& line : Polylines(s)) {
    for (int turn = -3; turn <= 3; ++turn) {
      if (c.projection == Projection::kGlobe && turn != 0) continue;
      bool have = false;
      double px = 0, py = 0;
      for (std::uint32_t i : line) {
        const PlotPoint& p = s.points[i];
        double x = 0, y = 0;
        if (c.projection == Projection::kGlobe) {
          const double v[3] = {p.x, p.y, p.z};
          if (!(map_drawing::Dot(v, centre) >= 0)) {
            have = false;
            continue;
          }
          x = c.width / 2.0 + map_drawing::Dot(v, east) * c.scale;
          y = c.height / 2.0 - map_drawing::Dot(v, north) * c.scale;
        } else {
          const double shift = c.lon - 360 * turn;
          x = c.width / 2.0 + (s.lon[i] - shift) * kDegree * c.scale;
          y = c.height / 2.0 - (p.mercator - cy) * c.scale;
        }
        put(i, x, y);
        if (have) DrawFrameLine(out.frame, px, py, x, y, kWhite);
        px = x, py = y, have = true;
      }
    }
  }
  out.landed = static_cast<std::uint64_t>(std::count(landed.begin(), landed.end(), true));
  return out;
}

ViewCamera Camera(Projection projection, double lat, double lon, double scale, int width,
                  int height) {
  ViewCamera c;
  c.projection = projection;
  c.lat = lat, c.lon = lon, c.scale = scale;
  c.width = width, c.height = height;
  return c;
}

// Views no wider than a turn, so that every point lands at most once.
const ViewCamera kCameras[] = {
    Camera(Projection::kMercator, 0, 0, 1280 / (2 * M_PI), 1280, 800),  // the world
    Camera(Projection::kMercator, 0, 0, 200 / (2 * M_PI), 200, 120),
    Camera(Projection::kMercator, 50, 10, 3000, 1280, 800),          // Europe
    Camera(Projection::kMercator, -17.6, 178.4, 4000, 640, 400),     // Fiji, 180 in sight
    Camera(Projection::kMercator, 70.9, 180, 20000, 640, 400),       // Wrangel, across 180
    Camera(Projection::kMercator, 71, -179.8, 90000, 640, 400),      // closer, from the west
    Camera(Projection::kMercator, 80, 20, 2500, 300, 200),           // Svalbard
    Camera(Projection::kMercator, 60.72007, -151.41436, 1e5, 7, 5),  // a few pixels
    Camera(Projection::kGlobe, 20, 30, 380, 800, 800),               // the whole globe
    Camera(Projection::kGlobe, 60, -100, 1500, 640, 400),
    Camera(Projection::kGlobe, 90, 0, 600, 640, 400),     // over the pole
    Camera(Projection::kGlobe, 83, -60, 5000, 640, 400),  // Greenland's north
    Camera(Projection::kGlobe, 5.6, 0.5, 20000, 400, 400),
    Camera(Projection::kGlobe, 10, -40, 400, 1280, 800),        // the horizon at the frame's edge
    Camera(Projection::kGlobe, -60, 170, 900, 320, 900),        // Antarctica's coast over the rim
    Camera(Projection::kGlobe, 70.937, 179.99, 2e5, 200, 200),  // deep, across 180
};

std::string Describe(const ViewCamera& c) {
  return (c.projection == Projection::kGlobe ? "globe " : "mercator ") + std::to_string(c.lat) +
         "," + std::to_string(c.lon) + " scale " + std::to_string(c.scale) + " " +
         std::to_string(c.width) + "x" + std::to_string(c.height);
}

// In the map's colour: the globe's rim is drawn under the lines, in grey.
bool Lit(const display::Picture& f, int x, int y) {
  return f.ColourAt(x, y) == kWhite;
}

// Where the map is drawn.
std::vector<bool> LitPixels(const display::Picture& f) {
  std::vector<bool> lit;
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) lit.push_back(Lit(f, x, y));
  }
  return lit;
}

bool LitNear(const display::Picture& f, int x, int y) {
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int u = x + dx, v = y + dy;
      if (u >= 0 && v >= 0 && u < f.width && v < f.height && Lit(f, u, v)) return true;
    }
  }
  return false;
}

// The lit pixels of `a` that have no lit pixel of `b` at or next to them.
int LoneLit(const display::Picture& a, const display::Picture& b) {
  int lone = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      if (Lit(a, x, y) && !LitNear(b, x, y)) ++lone;
    }
  }
  return lone;
}

TEST(ViewDrawing, EveryPointDrawnIsThePlainDrawing) {
  const ViewScene& s = World();
  ASSERT_EQ(s.points.size(), 13557u);
  s.detail->simplify = false;
  for (const ViewCamera& c : kCameras) {
    SCOPED_TRACE(Describe(c));
    display::Picture frame = display::MakeRgbPicture(c.width, c.height);
    const std::uint64_t drawn = DrawViewFrame(frame, c, s, false);
    const Plain plain = PlainDrawing(s, c);
    const std::vector<bool> lit = LitPixels(plain.frame);
    EXPECT_GT(std::count(lit.begin(), lit.end(), true), 2);  // a coast in sight
    EXPECT_TRUE(LitPixels(frame) == LitPixels(plain.frame));
    // A line seen at two turns of a view round the world counts at one.
    const bool narrow = c.projection == Projection::kGlobe || c.width / c.scale / kDegree < 180;
    if (narrow) {
      EXPECT_EQ(drawn, plain.landed);
    }
    EXPECT_LE(drawn, plain.landed);
  }
  s.detail->simplify = true;
}

TEST(ViewDrawing, SimplifiedCopiesStayWithinAPixel) {
  const ViewScene& s = World();
  std::uint64_t fewer = 0;
  for (const ViewCamera& c : kCameras) {
    SCOPED_TRACE(Describe(c));
    display::Picture frame = display::MakeRgbPicture(c.width, c.height);
    const std::uint64_t drawn = DrawViewFrame(frame, c, s, false);
    const Plain plain = PlainDrawing(s, c);
    EXPECT_EQ(LoneLit(frame, plain.frame), 0);
    EXPECT_EQ(LoneLit(plain.frame, frame), 0);
    EXPECT_LE(drawn, plain.landed);
    fewer += plain.landed - std::min(drawn, plain.landed);
  }
  EXPECT_GT(fewer, 0u);  // the whole world drew fewer points than it has
}

// A short coast just in front of the globe's horizon, between two ends
// just behind it: the copy keeps only the ends, and draws the points
// between them so that the line shows as the points' own line does.
TEST(ViewDrawing, CopiesShowWhatLiesInFrontOfTheHorizon) {
  std::vector<PlotPoint> points;
  for (int k = 0; k <= 40; ++k) {
    const double lat = -2 + 0.1 * k, lon = k == 0 || k == 40 ? 90.01 : 89.99;
    PlotPoint p;
    p.starts_polyline = k == 0;
    p.lat = static_cast<float>(lat), p.lon = static_cast<float>(lon);
    p.x = static_cast<float>(std::cos(lat * kDegree) * std::cos(lon * kDegree));
    p.y = static_cast<float>(std::cos(lat * kDegree) * std::sin(lon * kDegree));
    p.z = static_cast<float>(std::sin(lat * kDegree));
    points.push_back(p);
  }
  ViewScene s;
  s.colours.push_back(kWhite);
  AddViewPoints(s, 0, points);
  const ViewCamera c = Camera(Projection::kGlobe, 0, 0, 400, 1000, 1000);
  display::Picture frame = display::MakeRgbPicture(c.width, c.height);
  DrawViewFrame(frame, c, s, false);
  const std::vector<bool> lit = LitPixels(PlainDrawing(s, c).frame);
  EXPECT_GT(std::count(lit.begin(), lit.end(), true), 20);
  EXPECT_TRUE(LitPixels(frame) == lit);
}

TEST(ViewDrawing, CopiesKeptHoldNoMoreThanThePoints) {
  const ViewScene& s = World();
  display::Picture frame = display::MakeRgbPicture(64, 64);
  for (Projection projection : {Projection::kMercator, Projection::kGlobe}) {
    for (double scale = 2; scale < 1e9; scale *= 2) {
      DrawViewFrame(frame, Camera(projection, 10, 20, scale, 64, 64), s, false);
      EXPECT_LE(s.detail->simplifier.EntriesKept(), s.points.size() + s.lines.size() + 1);
    }
  }
}

}  // namespace
