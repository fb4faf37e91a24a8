#pragma once

#include <compare>
#include <cstdint>

namespace common {

// The x87 80-bit extended format done in software, for machines whose long
// double is something else: a 64-bit significand with its integer bit
// stored, a 15-bit exponent biased by 16383 and a sign. Every operation
// rounds to nearest, a tie to even, as the x87 does at 64-bit precision:
// subnormals are rounded once at their own precision, overflow gives an
// infinity. Invalid operations give the x87's default NaN; NaN payloads are
// kept only as far as "it is a NaN" - no stored value carries one.
struct SoftExtended {
  std::uint64_t significand = 0;
  std::uint16_t sign_exponent = 0;  // sign in bit 15, biased exponent below
};

SoftExtended operator+(SoftExtended a, SoftExtended b);
SoftExtended operator-(SoftExtended a, SoftExtended b);
SoftExtended operator*(SoftExtended a, SoftExtended b);
SoftExtended operator/(SoftExtended a, SoftExtended b);
SoftExtended operator-(SoftExtended a);
inline SoftExtended& operator+=(SoftExtended& a, SoftExtended b) {
  return a = a + b;
}
inline SoftExtended& operator-=(SoftExtended& a, SoftExtended b) {
  return a = a - b;
}
inline SoftExtended& operator*=(SoftExtended& a, SoftExtended b) {
  return a = a * b;
}
inline SoftExtended& operator/=(SoftExtended& a, SoftExtended b) {
  return a = a / b;
}

// IEEE comparison: NaN is unordered (== false, != true), -0 equals +0.
std::partial_ordering operator<=>(SoftExtended a, SoftExtended b);
bool operator==(SoftExtended a, SoftExtended b);

// Exact conversion in; out by truncation towards zero as a cast does. An
// int64 that cannot hold the value (or NaN) gives INT64_MIN, the x87's
// integer indefinite. The conversions from and to double and float take the
// value apart into its x87 fields: they are in SoftConversions.h, above the
// field helpers.
SoftExtended SoftFromInt64(std::int64_t x);
std::int64_t SoftToInt64(SoftExtended x);

}  // namespace common
