#pragma once

#include <cstdint>
#include <string>

#include "common/Real6.h"

// Decimal texts for stored values. Each is the shortest text (fewest
// significant digits; plain decimals from 1e-5 to 1e16, exponent form
// beyond) that the raw-file number
// reading turns back into exactly the stored value after the rounding of
// the form: extended first, then to single (ties to even) or to six bytes
// (ties away), or for ZM0 to six bytes, times 100, to the nearest integer.
// That reading is not a correctly rounded conversion, so every candidate
// text is read back to be sure.

std::string SingleText(float value);
std::string Real6Text(const common::Real6& value);
// A ZM0 field value in hundredths of a degree, as degrees.
std::string HundredthsText(std::int32_t hundredths);
