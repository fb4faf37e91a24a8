#pragma once

#include <array>
#include <cstdint>

namespace common {

// The six-byte real: exponent byte biased by 129 (0 means zero), then a 40-bit
// little-endian field holding 39 fraction bits below the hidden leading 1 and
// the sign in its top bit. No infinities, NaN, subnormals or negative zero.
// Only the layout is here; the conversions (Real6.h) are built on the
// roundings (StorageRounding.h), which need the layout alone.
using Real6 = std::array<std::uint8_t, 6>;

// The exponent byte of 2^e is e + kReal6Bias.
inline constexpr int kReal6Bias = 129;

}  // namespace common
