// The roundings to the stored forms worked out from an extended value's
// fields: pinned values, and the same bytes as the six-byte rounding that
// reads the x87 memory layout (kept below as the reference), a cast to
// float and RoundToInt, on millions of values near every rounding
// boundary, on the FPU's long double and on the software type alike.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "common/NumberSyntax.h"
#include "common/StorageRounding.h"

using common::BitsOf;
using common::ExtendedFromBits;
using common::Real6;
using common::RoundToInt;
using common::RoundToReal6;
using common::RoundToReal6Value;
using common::RoundToSingle;
using common::RoundToZm0Integer;
using common::SoftExtended;

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Random values per run of the comparison test, ten times fewer under the address sanitizer.
constexpr long kValues = 200000;  // the sanitizers slow every operation down
#else
constexpr long kValues = 2000000;
#endif

// The int32 ends at which ZM0 rounding is held.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

struct Zm0Case {
  long double in;
  std::int32_t out;
  const char* why;
};

// Pinned ZM0 roundings: ties go to even, results beyond int32 are held at kMin or kMax, and NaN
// gives 0.
const Zm0Case kZm0Cases[] = {
    {4512.5L, 4512, "a tie goes to the even integer"},
    {4537.5L, 4538, "a tie goes to the even integer, up"},
    {-4512.5L, -4512, "negative tie to even"},
    {4512.5L + 0x1p-50L, 4513, "just above a tie"},
    {0.5L, 0, "one half is a tie with 0"},
    {-0.4L, 0, "no negative zero in an integer"},
    {0x1p-16440L, 0, "a subnormal"},
    {2147483647.4L, kMax, "the largest int32"},
    {2147483647.5L, kMax, "rounds to 2^31, held at the end"},
    {-2147483648.5L, kMin, "rounds below -2^31, held at the end"},
    {1e30L, kMax, "far beyond"},
    {-INFINITY, kMin, "negative infinity"},
    {NAN, 0, "NaN"},
};

TEST(StorageRounding, Zm0PinnedValues) {
  for (const Zm0Case& c : kZm0Cases) {
    EXPECT_EQ(RoundToZm0Integer(c.in), c.out) << c.why;
    // The same value rebuilt as the software type from its fields must round the same.
    EXPECT_EQ(RoundToZm0Integer(ExtendedFromBits<SoftExtended>(BitsOf(c.in))), c.out) << c.why;
  }
}

struct Real6Case {
  long double in;
  Real6 out;
  bool fits;
  const char* why;
};

// clang-format off
const Real6Case kReal6Cases[] = {
    {1.0L, {0x81, 0, 0, 0, 0, 0}, true, "exponent bias is 129"},
    {-(1.0L + 0x1p-40L), {0x81, 1, 0, 0, 0, 0x80}, true, "a tie rounds away from zero"},
    {1.0L + 0x1p-40L - 0x1p-63L, {0x81, 0, 0, 0, 0, 0}, true, "just below a tie rounds down"},
    {0x1p-128L * (1 - 0x1p-41L), {0, 0, 0, 0, 0, 0}, true, "zero test comes before rounding"},
    {-0.0L, {0, 0, 0, 0, 0, 0}, true, "no negative zero"},
    {0x1p-16440L, {0, 0, 0, 0, 0, 0}, true, "an extended subnormal"},
    {(2 - 0x1p-41L) * 0x1p125L, {0xFF, 0, 0, 0, 0, 0}, true, "carry into the exponent"},
    {(2 - 0x1p-41L) * 0x1p126L, {}, false, "carry beyond the largest exponent"},
    {INFINITY, {}, false, "infinity"},
    {NAN, {}, false, "NaN"},
};
// clang-format on

TEST(StorageRounding, Real6PinnedValues) {
  for (const Real6Case& c : kReal6Cases) {
    for (int soft = 0; soft < 2; ++soft) {
      // Sevens in every byte show that a value without a six-byte form leaves the output as it
      // was.
      const Real6 untouched = {7, 7, 7, 7, 7, 7};
      Real6 out = untouched;
      // Pass 0 rounds the FPU's long double, pass 1 the software value rebuilt from the same
      // fields.
      const bool fits = soft ? RoundToReal6(ExtendedFromBits<SoftExtended>(BitsOf(c.in)), out)
                             : RoundToReal6(c.in, out);
      EXPECT_EQ(fits, c.fits) << c.why;
      EXPECT_EQ(out, c.fits ? c.out : untouched) << c.why;
    }
  }
}

// Values near the boundaries each rounding cares about: the six-byte tie
// (bit 23 of the significand), integer and half-integer ZM0 values, the
// single's tie and subnormal range, and anywhere in the format.
long double RandomValue(std::mt19937_64& random) {
  // The top bit set makes a normal 64-bit significand; the value is it times 2^exponent, so its
  // magnitude lies in [2^(exponent+63), 2^(exponent+64)).
  std::uint64_t significand = random() | (std::uint64_t{1} << 63);
  // Clearing up to 47 low bits makes exact values and, where bit 23 stays set with the bits under
  // it clear, exact six-byte ties.
  if (random() % 2) significand &= ~std::uint64_t{0} << (random() % 48);  // ties and exact values
  int exponent;
  switch (random() % 5) {
    case 0:
      // -16445 to 16314: magnitudes from 2^-16382 to just under 2^16379.
      exponent = static_cast<int>(random() % 32760) - 16445;
      break;
    case 1:
      exponent = static_cast<int>(random() % 40) - 63 - 150;  // single subnormals, six-byte zero
      break;
    case 2:
      exponent = static_cast<int>(random() % 40) - 63 + 110;  // single and six-byte overflow
      break;
    default:
      // -66 to -27: magnitudes from 2^-3 up to 2^37, covering integers, half-integers and both
      // ends of the int32 range.
      exponent = static_cast<int>(random() % 40) - 63 - 3;  // ZM0 values and fractions
      break;
  }
  const long double v = std::ldexp(static_cast<long double>(significand), exponent);
  return (random() & 1) ? -v : v;
}

// The six-byte rounding as it was done on the x87 memory image before the
// field-based one: the independent reference.
struct LayoutParts {
  std::uint64_t significand;
  int biased_exponent;
  bool negative;
};

// Reads the x87 image: bytes 0 to 7 hold the significand with its explicit integer bit, bytes 8
// and 9 the sign and the 15-bit biased exponent.
LayoutParts SplitLayout(long double x) {
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &x, sizeof x);
  LayoutParts parts{};
  std::memcpy(&parts.significand, bytes, 8);
  const unsigned sign_exponent = bytes[8] | (bytes[9] << 8);
  parts.biased_exponent = static_cast<int>(sign_exponent & 0x7FFF);
  parts.negative = (sign_exponent & 0x8000) != 0;
  return parts;
}

// The inverse of SplitLayout; bytes past the tenth stay zero.
long double JoinLayout(std::uint64_t significand, int biased_exponent, bool negative) {
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &significand, 8);
  const unsigned sign_exponent = (negative ? 0x8000u : 0u) | static_cast<unsigned>(biased_exponent);
  bytes[8] = static_cast<unsigned char>(sign_exponent & 0xFF);
  bytes[9] = static_cast<unsigned char>(sign_exponent >> 8);
  long double x;
  std::memcpy(&x, bytes, sizeof x);
  return x;
}

bool LayoutRoundToReal6Precision(long double x, long double& rounded) {
  const LayoutParts parts = SplitLayout(x);
  // Exponent 0x7FFF, infinity or NaN, has no six-byte form.
  if (parts.biased_exponent == 0x7FFF) return false;
  // Rebias from 16383 to 129: 1.0 has biased exponent 16383 and becomes 129.
  int b = parts.biased_exponent - 16383 + 129;
  // Zero, subnormal and unnormal inputs and anything under 2^-128 become zero before any rounding,
  // so (1 - 2^-41) * 2^-128, which would round up to 2^-128, still gives zero.
  if (parts.biased_exponent == 0 || b <= 0 || (parts.significand >> 63) == 0) {
    rounded = 0.0L;
    return true;
  }
  if (b >= 256) return false;
  // Keeps the top 40 significand bits and adds the first dropped bit, bit 23, so a tie rounds away
  // from zero in magnitude.
  std::uint64_t top = (parts.significand >> 24) + ((parts.significand >> 23) & 1);
  // A carry out to 41 bits happens only when all forty kept bits are ones: (2 - 2^-41) * 2^125 has
  // b = 254, rounds to 2^40, shifts to 2^39 and moves b to 255; one power higher reaches 256 and
  // fails.
  if (top >> 40) {
    top >>= 1;
    if (++b >= 256) return false;
  }
  // The rounded significand goes back in place with its low 24 bits clear.
  rounded = JoinLayout(top << 24, b - 129 + 16383, parts.negative);
  return true;
}

bool LayoutToReal6(long double x, Real6& out) {
  long double rounded;
  if (!LayoutRoundToReal6Precision(x, rounded)) return false;
  // Rounded zero is written as six zero bytes whatever the sign.
  if (rounded == 0) {
    out = Real6{};
    return true;
  }
  const LayoutParts parts = SplitLayout(rounded);
  // The 39 bits below the integer bit, with the sign put above them as bit 39, the top bit of byte
  // 5.
  std::uint64_t field = (parts.significand >> 24) & ((std::uint64_t{1} << 39) - 1);
  if (parts.negative) field |= std::uint64_t{1} << 39;
  out[0] = static_cast<std::uint8_t>(parts.biased_exponent - 16383 + 129);
  for (int i = 1; i <= 5; ++i) {
    out[i] = static_cast<std::uint8_t>(field & 0xFF);
    field >>= 8;
  }
  return true;
}

TEST(StorageRounding, SameBytesAsTheLayoutRoutines) {
  std::mt19937_64 random(21);
  long mismatches = 0;
  for (long i = 0; i < kValues; ++i) {
    const long double x = RandomValue(random);
    const SoftExtended soft = ExtendedFromBits<SoftExtended>(BitsOf(x));
    Real6 expected{}, native{}, from_soft{};
    const bool fits = LayoutToReal6(x, expected);
    const bool native_fits = RoundToReal6(x, native);
    const bool soft_fits = RoundToReal6(soft, from_soft);
    long double expected_value = 0, value = 0;
    SoftExtended soft_value{};
    // Return values are ignored here; the value checks below apply only where fits is true.
    LayoutRoundToReal6Precision(x, expected_value);
    RoundToReal6Value(x, value);
    RoundToReal6Value(soft, soft_value);
    const float single = static_cast<float>(x);
    const float native_single = RoundToSingle(x);
    const float soft_single = RoundToSingle(soft);
    const std::int32_t integer = RoundToInt(x);
    // Everything must agree with the references: the fit and bytes of both RoundToReal6 forms, the
    // rounded values, RoundToSingle against a float cast, and both ZM0 roundings against
    // RoundToInt.
    const bool same =
        fits == native_fits && fits == soft_fits &&
        (!fits || (expected == native && expected == from_soft && expected_value == value &&
                   value == ExtendedFromBits<long double>(BitsOf(soft_value)))) &&
        std::memcmp(&single, &native_single, 4) == 0 &&
        std::memcmp(&single, &soft_single, 4) == 0 && integer == RoundToZm0Integer(x) &&
        integer == RoundToZm0Integer(soft);
    // Only the first mismatch is reported; the count is checked after the loop.
    if (!same && mismatches++ == 0)
      ADD_FAILURE() << "first at " << std::hexfloat << static_cast<double>(x);
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
