/*
 * Builds the escape sequences that show a picture as a PNG image. KittyFrame encodes the picture,
 * base64s it and splits it into commands, choosing the id not in `state.shown_id`. It deletes the
 * previous image only after the new one's commands, then records the new id. KittyClear deletes
 * whatever id is recorded and resets it to 0, so a second call writes nothing.
 */
#include "display/KittyGraphics.h"

#include <cstdint>

#include "display/PicturePng.h"

namespace display {

namespace {

// The protocol takes at most 4096 base64 bytes per command; longer data is
// sent in pieces, each but the last marked m=1.
constexpr std::size_t kChunkSize = 4096;

std::string DeleteImage(int id) {
  return "\x1b_Ga=d,d=I,i=" + std::to_string(id) + ",q=2\x1b\\";
}

}  // namespace

std::string Base64(const std::string& bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Each full group of three bytes becomes four digits of six bits each.
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t v = static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i])) << 16 |
                            static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i + 1]))
                                << 8 |
                            static_cast<std::uint8_t>(bytes[i + 2]);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  // One byte left gives two digits and "=="; two bytes give three digits and "=".
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const std::uint32_t v =
        static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i])) << 16 |
        (two ? static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i + 1])) << 8 : 0);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += two ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string KittyFrame(KittyState& state, const Picture& picture, const CellPosition& at) {
  // An empty or malformed picture removes what is shown instead of drawing.
  if (picture.width <= 0 || picture.height <= 0 || !PictureIsWhole(picture)) {
    return KittyClear(state);
  }
  const std::string data = Base64(EncodePicturePng(picture));
  // Ids alternate: shown 1 gives 2; shown 0 or 2 gives 1.
  const int id = state.shown_id == 1 ? 2 : 1;
  // Cursor position is 1-based, so cell (0, 0) becomes row 1, column 1.
  std::string out =
      "\x1b[" + std::to_string(at.row + 1) + ";" + std::to_string(at.column + 1) + "H";
  // q=2: no answers, which would otherwise arrive as typed keys; C=1: the
  // cursor stays where it is, so the picture can reach the last line
  // without scrolling.
  std::string keys = "a=T,f=100,q=2,C=1,i=" + std::to_string(id);
  if (at.x_offset > 0) keys += ",X=" + std::to_string(at.x_offset);
  if (at.y_offset > 0) keys += ",Y=" + std::to_string(at.y_offset);
  // `pos == 0` sends one command even for empty data. 10000 bytes go as chunks at 0, 4096 and
  // 8192, the first two with m=1, the last with m=0.
  for (std::size_t pos = 0; pos < data.size() || pos == 0; pos += kChunkSize) {
    const bool more = pos + kChunkSize < data.size();
    out += "\x1b_G";
    // The keys belong on the first chunk only; later ones carry just m and data.
    if (pos == 0) out += keys + ",";
    out += more ? "m=1;" : "m=0;";
    out.append(data, pos, kChunkSize);
    out += "\x1b\\";
  }
  if (state.shown_id != 0) out += DeleteImage(state.shown_id);
  state.shown_id = id;
  return out;
}

std::string KittyClear(KittyState& state) {
  if (state.shown_id == 0) return std::string();
  const std::string out = DeleteImage(state.shown_id);
  state.shown_id = 0;
  return out;
}

}  // namespace display
