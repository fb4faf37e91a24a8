#include "common/Real6.h"

#include "common/StorageRounding.h"

namespace common {

// The value is put together from its fields, never from a memory image, so
// it is the same on every machine whatever its long double is.
Extended Real6ToExtended(const Real6& r) {
  if (r[0] == 0) return ExtendedFromInt64(0);
  std::uint64_t field = 0;
  for (int i = 5; i >= 1; --i) field = (field << 8) | r[i];
  const bool negative = (field >> 39) & 1;
  const std::uint64_t fraction = field & ((std::uint64_t{1} << 39) - 1);
  // Leading 1, 39 fraction bits, then 24 zero bits fill the 64-bit significand.
  const std::uint64_t significand = (std::uint64_t{1} << 63) | (fraction << 24);
  return ExtendedFromBits<Extended>({negative, r[0] - kReal6Bias + kExtendedBias, significand});
}

bool RoundToReal6Precision(Extended x, Extended& rounded) {
  return RoundToReal6Value(x, rounded);
}

bool ExtendedToReal6(Extended x, Real6& out) {
  return RoundToReal6(x, out);
}

}  // namespace common
