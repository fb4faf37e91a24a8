#pragma once

#include <cstdint>
#include <string>

#include "display/CellPicture.h"
#include "pic/AdapterGeometry.h"

// Draws the adapter's screen as braille on a character terminal, straight
// from the screen memory, with the 4:3 shape of the monitor both adapters
// filled, centred in the terminal.

namespace platform {

// Where the picture lands in a terminal of `columns` x `rows` cells.
display::PictureArea FitPicture(int columns, int rows);

// The terminal's cells for the screen memory `memory` of adapter `g`.
display::CellGrid RenderScreen(const pic::AdapterGeometry& g, const std::uint8_t* memory,
                               int columns, int rows);

}  // namespace platform
