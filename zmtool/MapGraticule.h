#pragma once

#include <cairo.h>

#include <vector>

#include "pic/BitmapLines.h"
#include "zmtool/MapProjection.h"

// The graticule, the frame round a plane map and the labels of its lines.

namespace map_drawing {

// The graticule's lines: meridians over the latitudes lat_min..lat_max, and
// parallels over the longitudes lon_min..lon_max.
struct Graticule {
  double lon_min = 0, lon_max = 0, lat_min = 0, lat_max = 0;
  double lon_step = 0, lat_step = 0;
  std::vector<double> meridians, parallels;
};

// The labels' type and the room they take, in device units.
struct LabelFont {
  double digit_height = 0;  // the figures stand this tall on their baseline
  double gap = 0;           // down, between the frame and a label and between labels
  double gap_x = 0;         // the same across, as the picture is seen
};

// The spacing of graticule lines over `span` degrees drawn on `pixels`:
// the asked one, or the least whole multiple of it that leaves lines at
// least two pixels apart. (--grid 0.001 on a world map asked for 360,000
// lines; finer lines would only fill the map grey.)
double GraticuleStep(double grid, double span, double pixels);

PlotPoint GridPoint(double lat, double lon, bool start);

// The lines are counted, not stepped to: a spacing too fine to change the
// value it is added to would never reach the end.
Graticule MakeGraticule(double grid, const Region& r, Projection projection, double width_pixels,
                        double height_pixels);

// Graticule lines as polylines of points, so they take the same road. Each
// line is drawn through points a degree apart.
std::vector<PlotPoint> GraticulePoints(const Graticule& g);

// The region's edge as one closed polyline of points a degree apart, made
// as the graticule's are, so the lines that end at the edge meet it.
std::vector<PlotPoint> FramePoints(const PlotFrame& f);

// The pixels inside a slide's frame, the frame included.
pic::PixelRect FramePixels(const PlotFrame& f, const PlaneMap& m);

// DejaVu Sans as Cairo renders it: 11 units on a page. On a slide the em is
// 10 pixels across and 8 down on CGA, 9 and 10 on Hercules: figures the
// height of the screen's own characters, shown somewhat upright as those
// are, and wide enough to read on pixels more than twice as tall as wide.
LabelFont SetLabelFont(cairo_t* cr, const PlotFrame& f, bool slide);

// Room for the labels: latitudes left of the frame, longitudes below it
// (half a figure lower than a latitude label at the bottom corner reaches),
// and half a label past the corners where the first and last sit.
Margins LabelMargins(cairo_t* cr, const LabelFont& font, double grid, const Margins& margin);

// Each label where its line meets the frame; one that would touch the one
// before it is left out.
void DrawLabels(cairo_t* cr, const LabelFont& font, const Graticule& g, const PlotFrame& f,
                const PlaneMap& m);

}  // namespace map_drawing
