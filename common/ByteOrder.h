#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "common/Real6.h"

namespace common {

// Every file the tools read or write is little-endian, field by field: the
// map records are 25 and 37 bytes long and the PIC headers 4 and 8, none with
// a natural alignment, so no struct is ever written or read as it lies in
// memory. The Put routines return the position after what they wrote.

inline unsigned char* PutU8(unsigned char* out, std::uint8_t value) {
  out[0] = value;
  return out + 1;
}

inline unsigned char* PutU16Le(unsigned char* out, std::uint16_t value) {
  out[0] = static_cast<unsigned char>(value & 0xFF);
  out[1] = static_cast<unsigned char>(value >> 8);
  return out + 2;
}

// A signed 16-bit field in two's complement.
inline unsigned char* PutI16Le(unsigned char* out, std::int16_t value) {
  return PutU16Le(out, static_cast<std::uint16_t>(value));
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

inline std::uint16_t GetU16Le(const unsigned char* in) {
  return static_cast<std::uint16_t>(in[0] | (in[1] << 8));
}

inline std::int16_t GetI16Le(const unsigned char* in) {
  return static_cast<std::int16_t>(GetU16Le(in));
}

inline std::uint32_t GetU32Le(const unsigned char* in) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}

inline float GetSingle(const unsigned char* in) {
  return std::bit_cast<float>(GetU32Le(in));
}

inline Real6 GetReal6(const unsigned char* in) {
  Real6 value;
  std::memcpy(value.data(), in, value.size());
  return value;
}

}  // namespace common
