/*
 * Turns the adapter's screen memory into a grid of braille cells for the terminal. RenderScreen
 * samples pixels through PixelAt and places them in the area FitPicture computes for the same
 * columns and rows.
 */
#include "flikka/platform/TermRender.h"

#include "display/Braille.h"
#include "flikka/platform/ScreenDrawing.h"

using pic::AdapterGeometry;

namespace platform {

display::PictureArea FitPicture(int columns, int rows) {
  return display::FitCells(columns, rows, display::kBrailleCell, 4, 3);
}

display::CellGrid RenderScreen(const AdapterGeometry& g, const std::uint8_t* memory, int columns,
                               int rows) {
  return display::RenderCells([&](int x, int y) { return PixelAt(g, memory, x, y); }, g.width,
                              g.height, columns, rows, display::kBrailleCell,
                              FitPicture(columns, rows));
}

}  // namespace platform
