#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "geometry/Meridian.h"
#include "geometry/PlaneClip.h"
#include "zmtool/MapCanvas.h"
#include "zmtool/MapGraticule.h"
#include "zmtool/MapProjection.h"

using geometry::ClipSegmentToRectangle;
using geometry::InsideRectangle;
using geometry::PlaneRectangle;
using pic::Bitmap;
using pic::DrawPixelLine;
using pic::PixelRect;

// The lines of one picture: each polyline walked through its projection,
// cut to the page and stroked with Cairo, or lit pixel by pixel on a slide,
// with the graticule, the frame and its labels.

using namespace map_drawing;

namespace {

// Consecutive points closer than this (in device units) add nothing to the
// line; leaving them out keeps large coastlines quick to stroke.
constexpr double kMinStep = 0.2;

// A slide's margin across, in pixels; down it is as wide as the monitor
// shows it.
constexpr double kSlideMargin = 4;

constexpr std::size_t kSegmentsPerStroke = 4096;

// A slide's lines: lit straight into its bitmap, within the clip.
struct PixelTarget {
  Bitmap* image = nullptr;
  PixelRect clip;
};

// Builds the path of one sequence of polylines, with breaks where the
// pen lifts, where a line crosses the antimeridian and, on the globe,
// at the horizon. On a slide the segments are walked pixel by pixel
// instead: a line of one bit stroked by Cairo without anti-aliasing comes
// out two pixels thick where it runs along a pixel edge and in steps on a
// slant.
struct PathBuilder {
  cairo_t* cr;
  const PixelTarget* pixels = nullptr;
  bool open = false;
  double last_x = 0, last_y = 0;
  long last_px = 0, last_py = 0;
  std::size_t segments = 0;

  // The path is stroked in pieces at line breaks: one path of half a
  // million segments makes Cairo hold a polygon many times the data's size.
  void Break() {
    open = false;
    if (!pixels && segments >= kSegmentsPerStroke) {
      cairo_stroke(cr);
      segments = 0;
    }
  }
  // A point at (x, y) lies in pixel (floor x, floor y).
  void PixelTo(double x, double y) {
    const long px = static_cast<long>(std::floor(x)), py = static_cast<long>(std::floor(y));
    if (open) DrawPixelLine(*pixels->image, last_px, last_py, px, py, pixels->clip);
    open = true;
    last_px = px, last_py = py;
  }
  void To(double x, double y) {
    if (pixels) {
      PixelTo(x, y);
      return;
    }
    if (!open) {
      cairo_move_to(cr, x, y);
      open = true;
    } else if (std::fabs(x - last_x) < kMinStep && std::fabs(y - last_y) < kMinStep) {
      return;
    } else {
      cairo_line_to(cr, x, y);
      ++segments;
    }
    last_x = x, last_y = y;
  }
};

// The page and a margin wider than any line: segments are cut to it before
// Cairo sees them, whose fixed-point coordinates cannot hold a point at a
// longitude of 10^15 degrees.
PlaneRectangle PageClipBox(const PlotFrame& f) {
  constexpr double kClipMargin = 1000;
  return {-kClipMargin, -kClipMargin, f.width + kClipMargin, f.height + kClipMargin};
}

// A polyline's points on the page; each segment is cut to the clip box, so
// a far-out point ends a line at the box's edge instead of off in the
// distance.
void AddPlanePath(PathBuilder& path, const std::vector<PlotPoint>& points, Projection projection,
                  const PlaneMap& m, const PlaneRectangle& box) {
  double last_lon = 0;
  bool have_last = false;
  double last[2] = {0, 0};
  for (const PlotPoint& p : points) {
    const double lon = WrapLongitude(p.lon, m);
    if (p.starts_polyline || geometry::FartherThanHalfTurn(last_lon, lon))
      path.Break(), have_last = false;
    last_lon = lon;
    const double y = PlaneY(projection, p.lat, p.mercator);
    if (!std::isfinite(y) || !std::isfinite(lon)) {
      path.Break();
      have_last = false;
      continue;
    }
    const double here[2] = {PlaneX(lon, m), PlaneRow(y, m)};
    if (!have_last) {
      if (InsideRectangle(box, here)) path.To(here[0], here[1]);
    } else {
      double a[2] = {last[0], last[1]}, b[2] = {here[0], here[1]};
      bool cut_start = false, cut_end = false;
      if (!ClipSegmentToRectangle(box, a, b, cut_start, cut_end)) {
        path.Break();
      } else {
        if (cut_start) path.Break();
        path.To(a[0], a[1]);
        path.To(b[0], b[1]);
        if (cut_end) path.Break();
      }
    }
    last[0] = here[0], last[1] = here[1];
    have_last = true;
  }
}

struct Vec3 {
  double v[3];
};

void GlobeTo(PathBuilder& path, const GlobeView& g, const Vec3& p) {
  path.To(g.cx + g.radius_x * Dot(p.v, g.e), g.cy - g.radius_y * Dot(p.v, g.n));
}

// Walks a polyline over the sphere: the part facing the viewer is drawn,
// and a segment that passes the horizon ends (or starts) on it.
void AddGlobePath(PathBuilder& path, const std::vector<PlotPoint>& points, const GlobeView& g) {
  bool have_last = false;
  Vec3 last{};
  double last_d = 0;
  for (const PlotPoint& p : points) {
    const Vec3 here{{p.x, p.y, p.z}};
    const double d = Dot(here.v, g.c);
    if (p.starts_polyline || !have_last) {
      path.Break();
      if (d >= 0) GlobeTo(path, g, here);
    } else if ((d >= 0) != (last_d >= 0)) {
      const double t = last_d / (last_d - d);
      Vec3 cross{};
      double length = 0;
      for (int k = 0; k < 3; ++k) {
        cross.v[k] = last.v[k] + t * (here.v[k] - last.v[k]);
        length += cross.v[k] * cross.v[k];
      }
      length = std::sqrt(length);
      if (length > 0) {
        for (double& c : cross.v) c /= length;
      }
      if (d >= 0) {
        path.Break();
        GlobeTo(path, g, cross);
        GlobeTo(path, g, here);
      } else {
        GlobeTo(path, g, cross);
        path.Break();
      }
    } else if (d >= 0) {
      GlobeTo(path, g, here);
    }
    last = here;
    last_d = d;
    have_last = true;
  }
}

void StrokePoints(cairo_t* cr, const PixelTarget* pixels, const std::vector<PlotPoint>& points,
                  const PlotFrame& f, const PlaneMap& plane, const GlobeView& globe) {
  PathBuilder path{cr, pixels};
  if (!pixels) cairo_new_path(cr);
  if (f.projection == Projection::kGlobe) {
    AddGlobePath(path, points, globe);
  } else {
    AddPlanePath(path, points, f.projection, plane, PageClipBox(f));
  }
  if (!pixels) cairo_stroke(cr);
}

// The globe's outline on a slide, an ellipse of as many pixels across as
// down it shows round.
void WalkGlobeOutline(cairo_t* cr, const PixelTarget& pixels, const GlobeView& g) {
  PathBuilder path{cr, &pixels};
  constexpr int kSteps = 720;
  for (int k = 0; k <= kSteps; ++k) {
    const double t = 2 * M_PI * k / kSteps;
    path.To(g.cx + g.radius_x * std::cos(t), g.cy + g.radius_y * std::sin(t));
  }
}

Margins PlainMargins(const PlotFrame& f, bool slide) {
  if (!slide) return Margins{};
  const double down = std::max(1.0, std::round(kSlideMargin / f.pixel_aspect));
  return {kSlideMargin, down, kSlideMargin, down};
}

}  // namespace

// Draws the map: with `slide`, its lines lit pixel by pixel in that bitmap
// and only the labels' text through `cr`, a surface of one bit; else all of
// it through `cr` in the styles' colours.
void DrawMapOn(cairo_t* cr, Bitmap* slide, const PlotFrame& f,
               const std::vector<std::vector<PlotPoint>>& maps,
               const std::vector<LineStyle>& styles, const Rgb& background, double grid) {
  PixelTarget whole_page{slide, {0, 0, f.width - 1L, f.height - 1L}};
  const PixelTarget* pixels = slide ? &whole_page : nullptr;
  if (!slide) {
    cairo_set_source_rgb(cr, background.r, background.g, background.b);
    cairo_paint(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  }
  const bool globe_view = f.projection == Projection::kGlobe;
  Margins margins = PlainMargins(f, slide != nullptr);
  bool labelled = grid > 0 && !globe_view;
  LabelFont font;
  if (labelled) {
    // On a page too small to give the labels room the map keeps it.
    font = SetLabelFont(cr, f, slide != nullptr);
    const Margins room = LabelMargins(cr, font, grid, margins);
    labelled = f.width - room.left - room.right >= f.width / 2.0 &&
               f.height - room.top - room.bottom >= f.height / 2.0;
    if (labelled) margins = room;
  }
  const PlaneMap plane = globe_view ? PlaneMap{} : FitPlane(f, margins);
  const GlobeView globe = MakeGlobe(f, margins);
  PixelTarget inside = whole_page;
  if (globe_view && slide) {
    WalkGlobeOutline(cr, whole_page, globe);
  } else if (globe_view) {
    cairo_arc(cr, globe.cx, globe.cy, globe.radius_x, 0, 2 * M_PI);
    cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
    cairo_set_line_width(cr, 1);
    cairo_stroke_preserve(cr);
    cairo_clip(cr);
  } else if (slide) {
    inside.clip = FramePixels(f, plane);
  } else {
    cairo_rectangle(cr, plane.left, plane.top, plane.right - plane.left, plane.bottom - plane.top);
    cairo_clip(cr);
  }
  const double across = globe_view ? 2 * globe.radius_x : plane.right - plane.left;
  const double down = globe_view ? 2 * globe.radius_y : plane.bottom - plane.top;
  const Graticule graticule =
      grid > 0 ? MakeGraticule(grid, f.region, f.projection, across, down) : Graticule{};
  if (grid > 0) {
    if (!slide) {
      cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
      cairo_set_line_width(cr, 0.5);
    }
    StrokePoints(cr, slide ? &inside : nullptr, GraticulePoints(graticule), f, plane, globe);
  }
  for (std::size_t i = 0; i < maps.size(); ++i) {
    if (!slide) {
      const LineStyle& style = styles[i];
      cairo_set_source_rgb(cr, style.color.r, style.color.g, style.color.b);
      cairo_set_line_width(cr, style.width);
    }
    StrokePoints(cr, slide ? &inside : nullptr, maps[i], f, plane, globe);
  }
  if (labelled) {
    // The frame lies on the clip's edge and the labels outside it.
    if (!slide) {
      cairo_reset_clip(cr);
      cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
      cairo_set_line_width(cr, 1);
    }
    StrokePoints(cr, pixels, FramePoints(f), f, plane, globe);
    DrawLabels(cr, font, graticule, f, plane);
  }
}
