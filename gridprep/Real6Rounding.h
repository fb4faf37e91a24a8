#pragma once

#include <cstdint>
#include <cstring>

#include "common/Real6.h"

// An extended value rounded to six-byte precision and kept in extended: the
// same value as ExtendedToReal6 followed by Real6ToExtended, worked out on
// the significand in place, without packing the six bytes. The derivation
// passes four intermediates per point through six-byte precision.
//
// Returns false for magnitudes that have no six-byte form.
inline bool RoundToReal6Precision(long double x, long double& rounded) {
  constexpr int kExtendedBias = 16383;
  constexpr int kReal6Bias = 129;
  constexpr int kDroppedBits = 24;  // 64 significand bits, 40 kept
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &x, sizeof x);
  std::uint64_t significand;
  std::memcpy(&significand, bytes, sizeof significand);
  const unsigned sign_exponent = bytes[8] | (bytes[9] << 8);
  int exponent = static_cast<int>(sign_exponent & 0x7FFF);
  if (exponent == 0x7FFF) return false;
  // Below 2^-128 (extended subnormals and unnormals included) is zero, tested
  // before rounding.
  if (exponent - kExtendedBias + kReal6Bias <= 0 || (significand >> 63) == 0) {
    rounded = 0.0L;
    return true;
  }
  // The first dropped bit decides: ties go away from zero.
  std::uint64_t kept = (significand >> kDroppedBits) + ((significand >> (kDroppedBits - 1)) & 1);
  if (kept >> 40) {
    kept >>= 1;
    ++exponent;
  }
  if (exponent - kExtendedBias + kReal6Bias >= 256) return false;
  significand = kept << kDroppedBits;
  std::memcpy(bytes, &significand, sizeof significand);
  const unsigned out_sign_exponent = (sign_exponent & 0x8000) | static_cast<unsigned>(exponent);
  bytes[8] = static_cast<unsigned char>(out_sign_exponent & 0xFF);
  bytes[9] = static_cast<unsigned char>(out_sign_exponent >> 8);
  std::memcpy(&rounded, bytes, sizeof rounded);
  return true;
}

// A six-byte value together with its exact extended value, so that
// comparisons and products need not unpack the bytes again.
struct StoredReal6 {
  Real6 bytes{};
  long double value = 0;
};

// False for magnitudes that have no six-byte form.
inline bool StoreReal6(long double x, StoredReal6& out) {
  if (!ExtendedToReal6(x, out.bytes)) return false;
  out.value = Real6ToExtended(out.bytes);
  return true;
}

// The starting bounds of a bounding box, 9000.0 and -9000.0.
inline constexpr StoredReal6 kBoxStartLow = {{0x8E, 0x00, 0x00, 0x00, 0xA0, 0x0C}, 9000.0L};
inline constexpr StoredReal6 kBoxStartHigh = {{0x8E, 0x00, 0x00, 0x00, 0xA0, 0x8C}, -9000.0L};

// The bounding box of the six-byte forms. Strict tests: a value equal to a
// bound leaves it; a bound that moves takes the point's own bytes.
struct Real6Box {
  StoredReal6 min_lat = kBoxStartLow, min_lon = kBoxStartLow;
  StoredReal6 max_lat = kBoxStartHigh, max_lon = kBoxStartHigh;
};

inline void TakeIntoBox(Real6Box& box, const StoredReal6& latitude, const StoredReal6& longitude) {
  if (latitude.value < box.min_lat.value) box.min_lat = latitude;
  if (latitude.value > box.max_lat.value) box.max_lat = latitude;
  if (longitude.value < box.min_lon.value) box.min_lon = longitude;
  if (longitude.value > box.max_lon.value) box.max_lon = longitude;
}
