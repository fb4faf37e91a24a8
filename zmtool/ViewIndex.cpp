#include "zmtool/ViewIndex.h"

#include <algorithm>
#include <cmath>

namespace {

// Cells of two degrees of longitude. A piece meeting more cells than this
// is listed as wide.
constexpr int kColumns = 180, kRows = 90;
constexpr int kWideCells = 64;

// A search meeting at least this share of the cells reads every piece.
constexpr int kAllShare = 4;

}  // namespace

PieceGrid::Span PieceGrid::Columns(double lon_min, double lon_max, int margin) const {
  const double width = 360.0 / columns_;
  Span s;
  if (!(lon_max - lon_min < 360 - (2 * margin + 2) * width)) {
    s.count = columns_;
    return s;
  }
  // fmod is exact: a box and a view far from -180..180 meet the same
  // columns as their turns there.
  double from = std::fmod(lon_min + 180, 360.0);
  if (from < 0) from += 360;
  const double first = std::floor(from / width);
  const double last = std::floor((from + (lon_max - lon_min)) / width);
  s.first = static_cast<int>(first) - margin;
  s.count = static_cast<int>(last - first) + 1 + 2 * margin;
  s.first = ((s.first % columns_) + columns_) % columns_;
  s.count = std::min(s.count, columns_);
  return s;
}

PieceGrid::Span PieceGrid::Rows(double y_min, double y_max, int margin) const {
  const auto row = [this](double y) {
    const double r = std::floor((y - y_low_) / row_height_);
    if (!(r > 0)) return 0;
    return r < rows_ - 1 ? static_cast<int>(r) : rows_ - 1;
  };
  Span s;
  s.first = std::max(row(y_min) - margin, 0);
  s.count = std::min(row(y_max) + margin, rows_ - 1) - s.first + 1;
  return s;
}

void PieceGrid::Build(const std::vector<GridBox>& boxes, const std::vector<bool>& drawn,
                      double y_low, double y_high) {
  columns_ = kColumns, rows_ = kRows;
  y_low_ = y_low;
  row_height_ = (y_high - y_low) / rows_;
  const std::size_t cells = static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_);
  cell_start_.assign(cells + 1, 0);
  wide_.clear();
  std::vector<Span> column_of(boxes.size()), row_of(boxes.size());
  std::vector<bool> listed(boxes.size(), false);
  for (std::size_t k = 0; k < boxes.size(); ++k) {
    if (!drawn[k]) continue;
    column_of[k] = Columns(boxes[k].lon_min, boxes[k].lon_max, 0);
    row_of[k] = Rows(boxes[k].y_min, boxes[k].y_max, 0);
    if (column_of[k].count * row_of[k].count > kWideCells) {
      wide_.push_back(static_cast<std::uint32_t>(k));
      continue;
    }
    listed[k] = true;
  }
  // Counted first, then placed: the entries of a cell lie together, in
  // piece order.
  const auto each_cell = [&](std::size_t k, auto visit) {
    for (int r = row_of[k].first; r < row_of[k].first + row_of[k].count; ++r) {
      for (int c = 0; c < column_of[k].count; ++c) {
        visit(static_cast<std::size_t>(r) * columns_ + (column_of[k].first + c) % columns_);
      }
    }
  };
  for (std::size_t k = 0; k < boxes.size(); ++k) {
    if (listed[k]) each_cell(k, [&](std::size_t cell) { ++cell_start_[cell + 1]; });
  }
  for (std::size_t cell = 0; cell < cells; ++cell) cell_start_[cell + 1] += cell_start_[cell];
  entries_.assign(cell_start_[cells], 0);
  std::vector<std::uint32_t> filled(cell_start_.begin(), cell_start_.end() - 1);
  for (std::size_t k = 0; k < boxes.size(); ++k) {
    if (listed[k]) {
      each_cell(
          k, [&](std::size_t cell) { entries_[filled[cell]++] = static_cast<std::uint32_t>(k); });
    }
  }
  stamp_.assign(boxes.size(), 0);
  search_ = 0;
  built_ = true;
}

bool PieceGrid::Find(const GridBox& view, std::vector<std::uint32_t>& found) {
  found.clear();
  // One cell more on each side: the view's edges and the boxes' are
  // rounded apart.
  const Span columns = Columns(view.lon_min, view.lon_max, 1);
  const Span rows = Rows(view.y_min, view.y_max, 1);
  if (!(view.y_min <= view.y_max) || kAllShare * columns.count * rows.count >= columns_ * rows_) {
    return false;
  }
  if (++search_ == 0) {
    std::fill(stamp_.begin(), stamp_.end(), 0);
    search_ = 1;
  }
  const auto take = [&](std::uint32_t k) {
    if (stamp_[k] == search_) return;
    stamp_[k] = search_;
    found.push_back(k);
  };
  for (std::uint32_t k : wide_) take(k);
  for (int r = rows.first; r < rows.first + rows.count; ++r) {
    for (int c = 0; c < columns.count; ++c) {
      const std::size_t cell =
          static_cast<std::size_t>(r) * columns_ + (columns.first + c) % columns_;
      for (std::uint32_t e = cell_start_[cell]; e < cell_start_[cell + 1]; ++e) take(entries_[e]);
    }
  }
  // Drawn in the scene's order, so later files lie over earlier ones as
  // when every piece is read.
  std::sort(found.begin(), found.end());
  return true;
}
