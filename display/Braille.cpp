/*
 * Supplies the braille dot layout and glyph encoder to the generic cell renderer and change
 * writer.
 */
#include "display/Braille.h"

namespace display {

namespace {

std::uint8_t BrailleBit(int dx, int dy) {
  // Indexed [dy][dx]: rows 0-2 use bits 0-2 on the left and 3-5 on the right; row 3 uses bits 6
  // and 7.
  static constexpr std::uint8_t kBits[4][2] = {
      {0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
  return kBits[dy][dx];
}

void AppendBraille(std::string& out, std::uint8_t pattern) {
  // An empty pattern is written as a plain space, not as the blank braille glyph.
  if (pattern == 0) {
    out += ' ';
    return;
  }
  // U+2800 + pattern in UTF-8: E2, A0 + top two bits, 80 + low six bits.
  out += static_cast<char>(0xE2);
  out += static_cast<char>(0xA0 | (pattern >> 6));
  out += static_cast<char>(0x80 | (pattern & 0x3F));
}

}  // namespace

const CellShape kBrailleCell = {2, 4, BrailleBit};

CellGrid RenderBraille(const Picture& picture, int columns, int rows, const PictureArea& area,
                       Rgb background) {
  return RenderPictureCells(picture, columns, rows, kBrailleCell, area, background);
}

std::string DrawBrailleChanges(const CellGrid& shown, const CellGrid& wanted) {
  return DrawCellChanges(shown, wanted, AppendBraille);
}

}  // namespace display
