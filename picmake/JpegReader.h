#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "picmake/LightImage.h"

// JPEG through libjpeg. Every warning of the library (a cut file, corrupt
// data it would paper over) is taken as the error it is.

bool ProbeJpeg(const std::vector<std::uint8_t>& data, std::size_t& width, std::size_t& height,
               std::string& error);

// Decodes once the header's size passes `accept_size` (which sets `error`
// when it refuses).
bool DecodeJpeg(const std::vector<std::uint8_t>& data,
                bool (*accept_size)(std::size_t width, std::size_t height, std::size_t limit,
                                    std::string& error),
                std::size_t limit, LightImage& image, std::string& error);
