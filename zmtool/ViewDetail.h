#pragma once

#include <cstdint>
#include <vector>

#include "zmtool/ViewIndex.h"
#include "zmtool/ViewSimplify.h"

// What zmtool view's frames work out from a scene's points and keep: the
// pieces by place for each projection and the simplified copies, each made
// when a frame first needs it. The scene holds it behind a pointer, so the
// frames of a session share it while the points stay as loaded.

struct ViewDetail {
  PieceGrid mercator_grid;
  PieceGrid globe_grid;
  ViewSimplifier simplifier;
  bool simplify = true;              // false: every frame drawn from every point
  std::vector<std::uint32_t> found;  // the pieces a frame looks at
};
