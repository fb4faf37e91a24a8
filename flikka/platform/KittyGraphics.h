#pragma once

#include <string>

#include "flikka/platform/Phosphor.h"
#include "flikka/platform/PixelScale.h"

// The screen as one image of the terminal graphics protocol that carries
// PNG files in application program commands (ESC _ G keys ; base64 ESC \).
// Each frame is a new image under the other of two ids, drawn over the old
// one, which is then deleted: the picture is replaced in place without a
// blank moment, and the terminal holds at most two of our images.

namespace platform {

struct KittyState {
  int shown_id = 0;  // 0: none of our images is on the terminal
};

// The commands that show `picture` (already scaled) with its top-left
// corner at `at`, lit pixels in
// `lit`, unlit ones black, and delete the image shown before.
std::string KittyFrame(KittyState& state, const Bitmap& picture, Rgb lit, const CellPosition& at);

// Deletes our images and frees the terminal's storage of them.
std::string KittyClear(KittyState& state);

// The image id of the start-up query (in kProbeRequest): a terminal speaking
// the protocol answers ESC _ G i=<kKittyQueryId> ; OK ESC \, any other
// ignores it.
constexpr int kKittyQueryId = 31;

std::string Base64(const std::string& bytes);

}  // namespace platform
