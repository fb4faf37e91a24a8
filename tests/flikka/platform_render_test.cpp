// The terminal picture: a screen memory in, terminal text out.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "display/Braille.h"
#include "flikka/platform/TermRender.h"
#include "pic/AdapterGeometry.h"

using pic::AdapterGeometry;
using pic::kCgaGeometry;
using pic::kHerculesGeometry;
using pic::kMaxScreenMemory;
using pic::LineOffset;

namespace platform {
namespace {

using Memory = std::array<std::uint8_t, kMaxScreenMemory>;
using display::CellGrid;
using display::PictureArea;

std::string Braille(std::uint8_t pattern) {
  if (pattern == 0) return " ";
  std::string s;
  s += static_cast<char>(0xE2);
  s += static_cast<char>(0xA0 | (pattern >> 6));
  s += static_cast<char>(0x80 | (pattern & 0x3F));
  return s;
}

// The grid as the lines a terminal would show.
std::vector<std::string> Lines(const CellGrid& grid) {
  std::vector<std::string> lines;
  for (int r = 0; r < grid.rows; ++r) {
    std::string line;
    for (int c = 0; c < grid.columns; ++c) {
      line += Braille(grid.cells[static_cast<std::size_t>(r) * grid.columns + c]);
    }
    lines.push_back(line);
  }
  return lines;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

void LightPixel(const AdapterGeometry& g, Memory& memory, int x, int y) {
  memory[LineOffset(g, y) + static_cast<std::size_t>(x / 8)] |=
      static_cast<std::uint8_t>(0x80 >> (x % 8));
}

void Fill(const AdapterGeometry& g, Memory& memory, int x0, int y0, int x1, int y1) {
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) LightPixel(g, memory, x, y);
  }
}

// Both adapters filled a 4:3 monitor; a braille dot is about square, so the
// picture takes 4:3 in dots, as large as fits, centred.
TEST(TerminalPicture, KeepsTheMonitorShape) {
  struct Case {
    int columns, rows;
    PictureArea area;
    const char* why;
  };
  const Case kCases[] = {
      {80, 24, {8, 0, 128, 96}, "wide terminal: full height, centred across"},
      {100, 30, {10, 0, 160, 120}, "wider"},
      {80, 60, {0, 15, 160, 120}, "tall terminal: full width, centred down"},
      {1, 1, {0, 0, 2, 2}, "one cell still shows the picture"},
      {0, 24, {0, 0, 0, 0}, "no terminal width: nothing"},
  };
  for (const Case& c : kCases) {
    const PictureArea a = FitPicture(c.columns, c.rows);
    EXPECT_EQ(a.left, c.area.left) << c.why;
    EXPECT_EQ(a.top, c.area.top) << c.why;
    EXPECT_EQ(a.dot_width, c.area.dot_width) << c.why;
    EXPECT_EQ(a.dot_height, c.area.dot_height) << c.why;
  }
}

TEST(TerminalPicture, FullScreenFillsThePictureArea) {
  Memory memory{};
  Fill(kHerculesGeometry, memory, 0, 0, 720, 348);
  const std::vector<std::string> lines =
      Lines(RenderScreen(kHerculesGeometry, memory.data(), 80, 24));
  ASSERT_EQ(lines.size(), 24u);
  const std::string full = std::string(8, ' ') + Repeat(Braille(0xFF), 64) + std::string(8, ' ');
  for (const std::string& line : lines) EXPECT_EQ(line, full);
}

TEST(TerminalPicture, CornersLandInTheCornerDots) {
  Memory memory{};
  LightPixel(kCgaGeometry, memory, 0, 0);
  LightPixel(kCgaGeometry, memory, 639, 199);
  const std::vector<std::string> lines = Lines(RenderScreen(kCgaGeometry, memory.data(), 80, 24));
  EXPECT_EQ(lines[0], std::string(8, ' ') + Braille(0x01) + std::string(71, ' '));
  EXPECT_EQ(lines[23], std::string(71, ' ') + Braille(0x80) + std::string(8, ' '));
  for (int r = 1; r < 23; ++r) EXPECT_EQ(lines[r], std::string(80, ' ')) << r;
}

// Hercules has 348 lines for 96 dot rows: a one-pixel line must not fall
// between the sampled lines, or thin coastlines would vanish.
TEST(TerminalPicture, ThinLinesSurviveTheShrinking) {
  for (int y : {0, 1, 2, 3, 101, 347}) {
    Memory memory{};
    Fill(kHerculesGeometry, memory, 0, y, 720, y + 1);
    const CellGrid grid = RenderScreen(kHerculesGeometry, memory.data(), 80, 24);
    int lit_cells = 0;
    for (std::uint8_t cell : grid.cells) lit_cells += cell != 0;
    EXPECT_EQ(lit_cells, 64) << "line " << y;
  }
  Memory memory{};
  Fill(kHerculesGeometry, memory, 357, 0, 358, 348);
  const CellGrid grid = RenderScreen(kHerculesGeometry, memory.data(), 80, 24);
  int lit_cells = 0;
  for (std::uint8_t cell : grid.cells) lit_cells += cell != 0;
  EXPECT_EQ(lit_cells, 24) << "a one-pixel column shows in every row";
}

// Only changed cells are sent, each run after one cursor move; otherwise a
// show redrawing a 200 x 60 terminal every 10 ms would flood slow links.
TEST(TerminalPicture, DrawsOnlyTheChanges) {
  Memory memory{};
  const CellGrid blank = RenderScreen(kCgaGeometry, memory.data(), 80, 24);
  EXPECT_EQ(display::DrawBrailleChanges(blank, blank), "");
  EXPECT_EQ(display::DrawBrailleChanges(CellGrid{}, blank), "\x1b[2J")
      << "first draw clears, blank draws nothing";

  Fill(kCgaGeometry, memory, 0, 0, 10, 1);  // dots 0-1 of the first dot row
  const CellGrid dot = RenderScreen(kCgaGeometry, memory.data(), 80, 24);
  EXPECT_EQ(display::DrawBrailleChanges(blank, dot), "\x1b[1;9H" + Braille(0x09));
  EXPECT_EQ(display::DrawBrailleChanges(dot, blank), "\x1b[1;9H ");

  Fill(kCgaGeometry, memory, 0, 0, 40, 1);  // 8 dots: four cells in a run
  const CellGrid run = RenderScreen(kCgaGeometry, memory.data(), 80, 24);
  EXPECT_EQ(display::DrawBrailleChanges(blank, run), "\x1b[1;9H" + Repeat(Braille(0x09), 4));
  EXPECT_EQ(display::DrawBrailleChanges(dot, run), "\x1b[1;10H" + Repeat(Braille(0x09), 3));
}

TEST(TerminalPicture, ResizeRedrawsEverything) {
  Memory memory{};
  Fill(kCgaGeometry, memory, 0, 0, 640, 200);
  const CellGrid small = RenderScreen(kCgaGeometry, memory.data(), 4, 2);
  const CellGrid large = RenderScreen(kCgaGeometry, memory.data(), 6, 2);
  // 6 x 2 cells: 10 x 8 dots at most by height, so 5 cells wide from column 0.
  const std::string row = Repeat(Braille(0xFF), 5);
  EXPECT_EQ(display::DrawBrailleChanges(small, large),
            "\x1b[2J\x1b[1;1H" + row + "\x1b[2;1H" + row);
}

}  // namespace
}  // namespace platform
