#pragma once

#include <cstddef>
#include <cstdint>

namespace common {

// The layout of TRIG2.BIN and TRIG3.BIN, which tabulon writes and zmtool
// reads: 9001 entries of Ln(Tan(x)), one per hundredth of a degree of
// latitude, then 9001 of Sin(x), each a six-byte real (TRIG2) or an IEEE
// single (TRIG3), nothing else. Above 85 degrees the Mercator ordinate is
// not tabulated: those entries hold the latitude itself.
constexpr std::size_t kTrigEntries = 9001;
constexpr int kTrigLastMercatorEntry = 8500;
constexpr std::uint64_t kTrig3Size = 2 * kTrigEntries * 4;
constexpr std::uint64_t kTrig2Size = 2 * kTrigEntries * 6;

}  // namespace common
