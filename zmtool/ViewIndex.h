#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The pieces of zmtool view's scene by place: a grid over longitude (a
// whole turn, wrapping round) and a second ordinate (the Mercator ordinate,
// or latitude), each cell listing the pieces whose bounds meet it. A
// zoomed-in frame reads the cells its view meets and looks at no other
// piece. A piece whose bounds span many cells (a long line round a pole)
// is listed once, among the pieces every frame looks at.

// Longitudes in degrees (any turn: a box from 170 to 190 runs across the
// 180th meridian), the second ordinate in the grid's unit.
struct GridBox {
  double lon_min = 0, lon_max = 0, y_min = 0, y_max = 0;
};

class PieceGrid {
 public:
  // Lists `boxes` (the piece numbers are their places; a piece with
  // `drawn[k]` false is left out: it shows nowhere). The rows span `y_low`
  // to `y_high`; ordinates beyond fall in the edge rows.
  void Build(const std::vector<GridBox>& boxes, const std::vector<bool>& drawn, double y_low,
             double y_high);
  bool Built() const { return built_; }

  // The pieces whose cells meet `view`, ascending, in `found`. False when
  // the view meets so much of the grid that reading every piece costs less
  // (`found` is then empty).
  bool Find(const GridBox& view, std::vector<std::uint32_t>& found);

 private:
  struct Span {
    int first = 0, count = 0;  // columns from `first` on, round the turn; rows
  };
  Span Columns(double lon_min, double lon_max, int margin) const;
  Span Rows(double y_min, double y_max, int margin) const;

  bool built_ = false;
  int columns_ = 180, rows_ = 90;
  double y_low_ = 0, row_height_ = 1;
  std::vector<std::uint32_t> cell_start_;  // per cell, into entries_; one more at the end
  std::vector<std::uint32_t> entries_;
  std::vector<std::uint32_t> wide_;   // pieces every search returns
  std::vector<std::uint32_t> stamp_;  // per piece: the search that found it last
  std::uint32_t search_ = 0;
};
