#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "picmake/LightImage.h"

// TIFF files through libtiff, each page (directory) a picture: its RGBA
// reader takes every photometric form (bilevel, grey, palette, RGB, CMYK,
// YCbCr, CIE Lab) and compression libtiff knows, and hands out rows from the
// top whichever way the file stores them.

// The first page's size.
bool ProbeTiff(const std::vector<std::uint8_t>& data, std::size_t& width, std::size_t& height,
               std::string& error);

// Calls `take_page` with each page in order, only the first with
// `first_only`. Each page must be within `max_pixels`.
bool DecodeTiffPages(const std::vector<std::uint8_t>& data, std::size_t max_pixels,
                     const TakeFrame& take_page, std::string& error, bool first_only);

// How many pages the file holds.
std::size_t CountTiffPages(const std::vector<std::uint8_t>& data);
