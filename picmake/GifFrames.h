#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "picmake/LightImage.h"

// The frames of an animated GIF, each composed on the GIF's logical screen
// as a browser shows it: the screen starts transparent; each frame is drawn
// at its offset (cut at the screen's edges), its transparent colour leaving
// what is under it; after a frame is shown its disposal method applies:
// none or leave (0, 1) keeps it, background (2) makes its rectangle
// transparent again, previous (3) puts back what was there before it. The
// background colour of the screen descriptor is ignored, as browsers do.
// Transparent parts come out dark, as over the dark screen.

// A frame is composed where it lands on the screen; the parts of it past
// the screen's edges are dropped.

// Calls `take_frame` with each composed frame in order (only the first with
// `first_only`). False with a message (without the file name) for a damaged
// GIF or one above `max_pixels`; the frames before the damage have been
// given by then. A file that stops cleanly after a whole frame, without the
// GIF's trailer byte, is taken as it stands.
bool DecodeGifFrames(const std::vector<std::uint8_t>& data, std::size_t max_pixels,
                     const TakeFrame& take_frame, std::string& error, bool first_only = false);

// How many frames the GIF holds, counted without decoding them; a damaged
// file counts the frames before the damage.
std::size_t CountGifFrames(const std::vector<std::uint8_t>& data);
