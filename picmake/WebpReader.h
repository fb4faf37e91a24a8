#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "picmake/LightImage.h"

// WebP files through libwebp's animation decoder, which reads a still
// picture as one frame: each frame composed on the canvas as a browser
// shows it (blending and disposal as the file says), transparent parts
// over the dark screen.

// The canvas size.
bool ProbeWebp(const std::vector<std::uint8_t>& data, std::size_t& width, std::size_t& height,
               std::string& error);

// Calls `take_frame` with each composed frame in order, only the first with
// `first_only`. The canvas must be within `max_pixels`.
bool DecodeWebpFrames(const std::vector<std::uint8_t>& data, std::size_t max_pixels,
                      const TakeFrame& take_frame, std::string& error, bool first_only);

// How many frames the file holds; 0 when it cannot be read.
std::size_t CountWebpFrames(const std::vector<std::uint8_t>& data);
