#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "picmake/LightImage.h"

// SVG drawings through librsvg, drawn at the size they are placed at, so a
// scaled drawing is drawn anew rather than its pixels scaled. Nothing
// outside the file is loaded: it has no place to refer from.

// Tells an SVG file from its first kilobyte: an <svg> element, perhaps after
// an XML declaration, comments or a doctype.
bool LooksLikeSvg(const std::vector<std::uint8_t>& data);

// The drawing's own size in pixels (its width and height, or its viewBox),
// rounded up.
bool ProbeSvg(const std::vector<std::uint8_t>& data, std::size_t& width, std::size_t& height,
              std::string& error);

// Draws it stretched to `width` by `height` pixels (its own size when 0),
// transparent parts over the dark screen.
bool DecodeSvg(const std::vector<std::uint8_t>& data, std::size_t width, std::size_t height,
               LightImage& image, std::string& error);
