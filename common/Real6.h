#pragma once

#include "common/Extended.h"
#include "common/Real6Format.h"

namespace common {

// Exact. An exponent byte of 0 gives +0 whatever the other bytes hold.
Extended Real6ToExtended(const Real6& r);

// Rounds to 40 significant bits, ties away from zero; magnitudes below 2^-128
// become zero. Returns false (and leaves `out` untouched) for magnitudes that
// have no six-byte form: 2^127 and above after rounding, infinities, NaN.
bool ExtendedToReal6(Extended x, Real6& out);

// The same value as ExtendedToReal6 followed by Real6ToExtended, worked out
// on the significand without packing the six bytes: for computations that
// keep intermediates at six-byte precision. False for magnitudes that have
// no six-byte form (`rounded` is then untouched).
bool RoundToReal6Precision(Extended x, Extended& rounded);

}  // namespace common
