#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "picmake/LightImage.h"

// BMP files through gdk-pixbuf's reader, which takes every form Windows
// writes: 1 to 32 bits a pixel, RLE4 and RLE8 compression, bit fields, rows
// stored bottom up or top down, and a palette where a 16-, 24- or 32-bit file
// carries one (which is only advice to the display, and is passed over).

// The size from the header: the height's sign says which way the rows run.
// A negative width, or a size beyond any BMP, is refused by name.
bool ProbeBmp(const std::vector<std::uint8_t>& data, std::size_t& width, std::size_t& height,
              std::string& error);

// True when the file holds all the pixel data its header promises.
bool BmpIsWhole(const std::vector<std::uint8_t>& data, std::size_t width, std::size_t height);

// The picture as light, transparent parts over the dark screen, refused when
// the file is cut short. The caller has checked the probed size.
bool DecodeBmp(const std::vector<std::uint8_t>& data, LightImage& image, std::string& error);
