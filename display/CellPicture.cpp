/*
 * Maps a picture onto a grid of terminal character cells, each holding a small block of dots, and
 * writes the escape sequences that turn one grid into another. FitCells or FillCells picks the dot
 * area, RenderPictureCells sets each cell's dot bits and averaged colour, and DrawCellChanges
 * compares a shown grid with a wanted one through a caller's glyph encoder.
 */
#include "display/CellPicture.h"

namespace display {

PictureArea FitCells(int columns, int rows, const CellShape& shape, int aspect_width,
                     int aspect_height) {
  PictureArea area;
  // Any non-positive size leaves the area default-constructed.
  if (columns <= 0 || rows <= 0 || aspect_width <= 0 || aspect_height <= 0) return area;
  // The width is the full width or the height scaled by the aspect, whichever is smaller, and the
  // rounded height follows from it; centring counts the cells the dots touch. For 200x60 cells of
  // 2x4 dots at 4:3: width min(400, 320) = 320, height 240, left (200 - 160) / 2 = 20, top 0.
  area.dot_width =
      std::min(columns * shape.across, rows * shape.down * aspect_width / aspect_height);
  area.dot_height = std::min(rows * shape.down,
                             (area.dot_width * aspect_height + aspect_width / 2) / aspect_width);
  area.left = (columns - (area.dot_width + shape.across - 1) / shape.across) / 2;
  area.top = (rows - (area.dot_height + shape.down - 1) / shape.down) / 2;
  return area;
}

PictureArea FillCells(int columns, int rows, const CellShape& shape) {
  PictureArea area;
  if (columns <= 0 || rows <= 0) return area;
  area.dot_width = columns * shape.across;
  area.dot_height = rows * shape.down;
  return area;
}

namespace {

struct ColourSum {
  unsigned long r = 0, g = 0, b = 0, count = 0;
  void Add(Rgb c) {
    r += c.r;
    g += c.g;
    b += c.b;
    ++count;
  }
  Rgb Mean() const {
    // Adding half the count rounds the mean to nearest: a sum of 5 over 2 pixels gives 3.
    if (count == 0) return kBlack;
    return {static_cast<std::uint8_t>((r + count / 2) / count),
            static_cast<std::uint8_t>((g + count / 2) / count),
            static_cast<std::uint8_t>((b + count / 2) / count)};
  }
};

}  // namespace

CellGrid RenderPictureCells(const Picture& picture, int columns, int rows, const CellShape& shape,
                            const PictureArea& area, Rgb background) {
  // A picture that fails PictureIsWhole is replaced by a default-constructed Picture.
  if (!PictureIsWhole(picture))
    return RenderPictureCells(Picture{}, columns, rows, shape, area, background);
  if (picture.form == PixelForm::kTwoColour) {
    return RenderCells(
        [&picture](int x, int y) { return picture.pixels[picture.Index(x, y)] != 0; },
        picture.width, picture.height, columns, rows, shape, area);
  }
  CellGrid grid;
  if (columns <= 0 || rows <= 0) return grid;
  grid.columns = columns;
  grid.rows = rows;
  const std::size_t count = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
  grid.cells.assign(count, 0);
  grid.foreground.assign(count, background);
  grid.background.assign(count, background);
  // Without pixels every cell stays blank, with the background as both colours.
  if (picture.width <= 0 || picture.height <= 0) return grid;
  std::vector<ColourSum> sums(count);
  for (int dy = 0; dy < area.dot_height; ++dy) {
    int y0, y1;
    // DotSpan yields the half-open pixel range [y0, y1) that this dot covers.
    DotSpan(dy, area.dot_height, picture.height, y0, y1);
    for (int dx = 0; dx < area.dot_width; ++dx) {
      int x0, x1;
      DotSpan(dx, area.dot_width, picture.width, x0, x1);
      // With 2x4 dots, left 20 and top 0, dot (5, 9) falls in cell row 2, column 22, and takes
      // bit(1, 1).
      const std::size_t cell =
          static_cast<std::size_t>(area.top + dy / shape.down) * static_cast<std::size_t>(columns) +
          static_cast<std::size_t>(area.left + dx / shape.across);
      bool lit = false;
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
          const Rgb c = picture.ColourAt(x, y);
          // Background pixels neither light a dot nor tint the cell, so the foreground is the mean
          // of the cell's other pixels over all its dots.
          if (c == background) continue;
          sums[cell].Add(c);
          lit = true;
        }
      }
      if (lit) grid.cells[cell] |= shape.bit(dx % shape.across, dy % shape.down);
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (sums[i].count > 0) grid.foreground[i] = sums[i].Mean();
  }
  return grid;
}

std::string ColourSequence(Rgb f, Rgb b) {
  return "\x1b[38;2;" + std::to_string(f.r) + ";" + std::to_string(f.g) + ";" +
         std::to_string(f.b) + ";48;2;" + std::to_string(b.r) + ";" + std::to_string(b.g) + ";" +
         std::to_string(b.b) + "m";
}

std::string DrawCellChanges(const CellGrid& shown, const CellGrid& wanted,
                            void (*glyph)(std::string& out, std::uint8_t pattern)) {
  const bool coloured = !wanted.foreground.empty();
  // A change of size or of colour mode forces a clear and a full redraw.
  const bool redraw = shown.columns != wanted.columns || shown.rows != wanted.rows ||
                      coloured != !shown.foreground.empty();
  std::string out;
  bool colour_set = false;
  Rgb set_foreground, set_background;
  if (redraw) {
    // The cleared screen takes the background colour set at the time.
    if (coloured && !wanted.background.empty()) {
      out += ColourSequence(wanted.foreground[0], wanted.background[0]);
      colour_set = true;
      set_foreground = wanted.foreground[0];
      set_background = wanted.background[0];
    }
    out += "\x1b[2J";
  }
  for (int r = 0; r < wanted.rows; ++r) {
    bool in_run = false;
    for (int c = 0; c < wanted.columns; ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * static_cast<std::size_t>(wanted.columns) +
                            static_cast<std::size_t>(c);
      bool changed = redraw ? wanted.cells[i] != 0 : wanted.cells[i] != shown.cells[i];
      if (coloured) {
        // After the clear, a blank cell whose background equals that of cell 0 already looks right
        // and is skipped.
        const bool blank_as_cleared =
            redraw && wanted.cells[i] == 0 && wanted.background[i] == wanted.background[0];
        changed = redraw ? !blank_as_cleared
                         : changed || wanted.foreground[i] != shown.foreground[i] ||
                               wanted.background[i] != shown.background[i];
      }
      if (!changed) {
        in_run = false;
        continue;
      }
      // Each run of changed cells starts with a 1-based cursor move; inside a run the cursor
      // already sits after the last glyph.
      if (!in_run) out += "\x1b[" + std::to_string(r + 1) + ";" + std::to_string(c + 1) + "H";
      in_run = true;
      // A colour sequence is written only when the colours differ from those last set.
      if (coloured && (!colour_set || wanted.foreground[i] != set_foreground ||
                       wanted.background[i] != set_background)) {
        out += ColourSequence(wanted.foreground[i], wanted.background[i]);
        colour_set = true;
        set_foreground = wanted.foreground[i];
        set_background = wanted.background[i];
      }
      glyph(out, wanted.cells[i]);
    }
  }
  return out;
}

}  // namespace display
