#pragma once

#include <cairo.h>

#include <vector>

#include "pic/BitmapLines.h"
#include "zmtool/MapDrawing.h"

// Between the drawing of a picture and its output: the maps drawn on `cr`
// over the background (PNG, SVG, PDF) or, with `slide`, their lines lit in
// that bitmap and only the labels' text through `cr`, a surface of one bit.
void DrawMapOn(cairo_t* cr, pic::Bitmap* slide, const PlotFrame& f,
               const std::vector<std::vector<PlotPoint>>& maps,
               const std::vector<LineStyle>& styles, const Rgb& background, double grid);
