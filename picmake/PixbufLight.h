#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "picmake/LightImage.h"

// Decodes `data` with gdk-pixbuf's reader of `type` ("bmp") into light,
// transparent parts over the dark screen. `name` names the format in the
// messages. A file that ends before its last row is refused, not taken with
// its missing rows made up.
bool DecodeWithPixbuf(const std::vector<std::uint8_t>& data, const char* type, const char* name,
                      LightImage& image, std::string& error);
