#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "common/Real6.h"

// Record fields go to disk byte by byte in little-endian order: the map
// records are 25 and 37 bytes long and have no natural alignment, so no
// struct is ever written as it lies in memory.

inline unsigned char* PutU8(unsigned char* out, std::uint8_t value) {
  out[0] = value;
  return out + 1;
}

inline unsigned char* PutU16Le(unsigned char* out, std::uint16_t value) {
  out[0] = static_cast<unsigned char>(value & 0xFF);
  out[1] = static_cast<unsigned char>(value >> 8);
  return out + 2;
}

inline unsigned char* PutU32Le(unsigned char* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
  return out + 4;
}

// An IEEE binary32 value, low byte first.
inline unsigned char* PutSingle(unsigned char* out, float value) {
  return PutU32Le(out, std::bit_cast<std::uint32_t>(value));
}

// A six-byte real is already held in file order.
inline unsigned char* PutReal6(unsigned char* out, const Real6& value) {
  std::memcpy(out, value.data(), value.size());
  return out + value.size();
}
