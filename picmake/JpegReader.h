#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "picmake/LightImage.h"

// JPEG through libjpeg. A file that ends early is refused; other warnings
// of the library (stray bytes between segments) leave the picture whole,
// and the first is handed back. The picture comes out turned as its EXIF
// Orientation tag says, as viewers show it, and so does the probed size.

bool ProbeJpeg(const std::vector<std::uint8_t>& data, std::size_t& width, std::size_t& height,
               std::string& error);

// Decodes once the header's size passes `accept_size` (which sets `error`
// when it refuses). A picture to be scaled down to `want_width` by
// `want_height` (as shown) may be decoded smaller, at 1/2, 1/4 or 1/8 of its
// size, but never below four times that size; 0 asks for the whole size.
bool DecodeJpeg(const std::vector<std::uint8_t>& data,
                bool (*accept_size)(std::size_t width, std::size_t height, std::size_t limit,
                                    std::string& error),
                std::size_t limit, LightImage& image, std::string& error,
                std::string* warning = nullptr, std::size_t want_width = 0,
                std::size_t want_height = 0);
