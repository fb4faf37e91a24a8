#pragma once

#include <string>

#include "display/Picture.h"

// A picture as one image of the terminal graphics protocol that carries
// PNG files in application program commands (ESC _ G keys ; base64 ESC \).
// Each frame is a new image under the other of two ids, drawn over the old
// one, which is then deleted: the picture is replaced in place without a
// blank moment, and the terminal holds at most two of our images.

namespace display {

struct KittyState {
  int shown_id = 0;  // 0: none of our images is on the terminal
};

// The commands that show `picture` (at its size, one image pixel a screen
// pixel) with its top-left corner at `at`, and delete the image shown
// before.
std::string KittyFrame(KittyState& state, const Picture& picture, const CellPosition& at);

// Deletes our images and frees the terminal's storage of them.
std::string KittyClear(KittyState& state);

// Deletes both of our images, whichever is shown: for SetTerminalLeaveExtra,
// so the images go when the program goes, also on a signal. The string
// terminator first ends a graphics command a signal may have cut short.
inline constexpr char kKittyLeaveImages[] =
    "\x1b\\\x1b_Ga=d,d=I,i=1,q=2\x1b\\\x1b_Ga=d,d=I,i=2,q=2\x1b\\";

// The image id of the start-up query (in kProbeRequest): a terminal speaking
// the protocol answers ESC _ G i=<kKittyQueryId> ; OK ESC \, any other
// ignores it.
constexpr int kKittyQueryId = 31;

std::string Base64(const std::string& bytes);

}  // namespace display
