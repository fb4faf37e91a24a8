#pragma once

#include <cstdint>

#include "display/Picture.h"
#include "zmtool/ViewCamera.h"
#include "zmtool/ViewScene.h"

// zmtool view's own drawing into an RGB frame: one-pixel lines, clipped to
// the frame, no antialiasing. Lines whose bounding box lies outside the
// view, or on the globe wholly on its far side, are skipped unread.

// A line from (x0, y0) to (x1, y1), the part inside the frame.
void DrawFrameLine(display::Picture& frame, double x0, double y0, double x1, double y1,
                   display::Rgb colour);

// The scene as `camera` sees it, over black, with the graticule when
// asked; returns how many points landed in the frame.
std::uint64_t DrawViewFrame(display::Picture& frame, const ViewCamera& camera,
                            const ViewScene& scene, bool graticule);
