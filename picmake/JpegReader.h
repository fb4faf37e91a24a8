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
// when it refuses).
bool DecodeJpeg(const std::vector<std::uint8_t>& data,
                bool (*accept_size)(std::size_t width, std::size_t height, std::size_t limit,
                                    std::string& error),
                std::size_t limit, LightImage& image, std::string& error,
                std::string* warning = nullptr);
