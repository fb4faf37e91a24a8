#include "mapdata/FastDerivation.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

using common::Extended;
using common::ExtendedConstant;
using common::ExtendedFromDouble;
using common::ExtendedToDouble;
using common::ExtendedToFloat;
using common::Real6;

namespace mapdata {

// Error analysis
// ==============
//
// The kernels it speaks of (ReduceArgument, SinKernel, CosKernel, FastLog)
// are in DoubleKernels.h.
//
// Notation: u = 2^-53 (one rounding to double), U = 2^-64 (one rounding to
// extended). "Relative error e" means the computed value is v(1 + d) with
// |d| <= e, v the true value of the function at the same argument.
//
// Inputs. t, the latitude in radians a and the longitude in radians b are
// worked out with exactly the extended operations of the extended route
// (HalfAngleSum, ThroughReal6), so both routes start from the same values.
// Each holds at most 40 significant bits and converts to double exactly.
//
// Reduction (ReduceArgument). Only |x| <= 16 is reduced here; beyond that
// the point takes the extended route. k = nearest integer to x * 2/pi, so
// |k| <= 11 and the reduced argument r = x - k pi/2 has |r| <= pi/4 + 2^-48.
// With pi/2 = P1 + P2 + P3 + P4 (P1 has 50 significant bits, P2 53):
//  - k P1 is exact (54 bits); x is a multiple of 2^-40 once |x| >= pi/4 and
//    k P1 one of 2^-49, so r1 = x - k P1, below 1 in magnitude, is exact;
//  - s = r1 - k P2 rounds once: error at most U |s|;
//  - the tail -k P3 (below 2^-104) and its own rounding and the omitted
//    k P4 (below 2^-170) add at most 2^-103 in absolute terms;
//  - hi = double(s), lo = double((s - hi) + tail): s - hi is exact, and the
//    two roundings of lo cost at most 2^-105 |s|.
// So hi + lo = r (1 + d) + a with |d| <= 2^-63 and |a| <= 2^-103. A point
// whose |hi| falls below 2^-40 (x within 2^-40 of a multiple of pi/2, which
// only the poles' latitudes come near) takes the extended route; above that
// the whole reduction error is below 2^-62 relative.
//
// Sine and cosine kernels (|r| <= 0.786, input hi + lo):
//  - Taylor series: the first omitted term of the sine (r^19/19!) is below
//    2^-62 of sin r, that of the cosine (r^18/18!) below 2^-57 of cos r.
//  - Sine = hi + c with |c| <= hi^3/6 <= 0.11 |hi|. c carries at most about
//    four roundings of its leading term hi^3/6 (hi^2, hi^3, the product with
//    S3 and S3's own rounding) and one for its sum: below 0.6 u |hi|. The
//    final sum rounds once: u |sin r|. As |sin r| >= 0.89 |r|, the total is
//    below 1.7 u relative; lo enters linearly (lo cos hi is taken as
//    lo - hi^2 lo / 2, the rest below 2^-100).
//  - Cosine = w + e with w = 1 - hi^2/2 rounded: hi^2 is split exactly into
//    zh + zl (Dekker; no fused operations in this build), (1 - w) - zh/2 is
//    the exact rounding error of w (Sterbenz twice), and the small terms
//    (below 0.02) carry a few roundings each: below 0.1 u. The final sum
//    rounds once; with cos r >= 0.7 the total is below 1.3 u relative.
//  Both are taken as at most kKernelError = 2^-51 = 4u relative, quadrant
//  sign changes being exact. The tests measure the actual largest error.
//
// Extended route. Its sine and cosine are within one unit in the last place
// (documented and tested against quad precision), its logarithm is the C
// library's logl (one or two units): all are taken as kExtendedError =
// 2^-60 relative, eight times the worst documented case.
//
// Logarithm (FastLog), T in [2^-31, 2^27]: T = 2^E m, m in [sqrt(1/2),
// sqrt 2), ln T = E ln 2 + 2 atanh(s), s = (m - 1)/(m + 1), |s| <= 0.172.
//  - m - 1 is exact (Sterbenz), m + 1 and the quotient round: s carries 2u.
//  - 2 atanh s = 2s + 2s (s^2/3 + ... + s^22/23): the first omitted term is
//    below 2^-65 of the sum; the correction (below 0.01 of 2s) carries a few
//    roundings, the final sum one: ln m within 3.1u relative.
//  - E ln 2 = E L1 + E L2, L1 with 44 bits (E L1 exact for |E| <= 32), L2
//    rounded; the two final sums round once each. For E = 0 the result is
//    ln m; otherwise |result| >= ln 2 (|E| - 1/2) >= |ln m|, so the total is
//    below (3.1 + 2 + 0.1) u relative.
//  Taken as kLogError = 2^-50 = 8u relative.
//
// Outputs (each bound applies to the extended value before its rounding to
// the storage form; |v| is bounded by the fast value times (1 + 2^-20),
// which the factor kSlack covers along with the rounding of the bound):
//  - z = sin a: kKernelError + kExtendedError relative.
//  - cos of the latitude: the same, before its six-byte rounding. Once
//    proven, the rounded value c6 is exact and shared by both routes.
//  - x = c6 cos b, y = c6 sin b: the extended route rounds the product once
//    to extended, the fast one to double: kKernelError + u + kExtendedError
//    + U relative.
//  - Mercator ordinate ln(sin t / cos t), 0 < t < pi/2: the fast tangent is
//    T (1 + d1)(1 + d2)/(1 + d3) with |d1|, |d3| <= kKernelError and
//    |d2| <= u, the extended one likewise with 2 kExtendedError + U; the
//    logarithms turn these into absolute errors on ln T, after which each
//    route's logarithm adds its relative error. So the bound is
//    2 kKernelError + u + 2 kExtendedError + U absolute plus kLogError +
//    kExtendedError relative. Only 2^-30 <= t <= 1.5707963 (below pi/2)
//    is taken, where both sine and cosine are positive on both routes.
//
// Acceptance (ProvenRounding): the storage rounding keeps 24 (single) or 40
// (six-byte) significant bits. It is monotonic, so if the fast value f and
// its bound e leave no rounding boundary within [f - e, f + e], every value
// there, the extended one included, rounds to what f rounds to. The
// nearest boundary to f is the midpoint between the two storage values
// around it, found from f's bits; the distance |f - midpoint| is exact in
// double. The first cell above a power of two borders a finer cell below
// it, so f in its lower half is not accepted; neither are magnitudes
// outside [2^-100, 2^100], far from anything a map point produces. Ties
// cannot occur among accepted values, so ties-to-even (single) and
// ties-away (six-byte) need not be told apart.

namespace {

constexpr double kRoundError = 0x1p-53;
constexpr double kExtendedRoundError = 0x1p-64;
constexpr double kKernelError = 0x1p-51;
constexpr double kExtendedError = 0x1p-60;
constexpr double kLogError = 0x1p-50;
constexpr double kSlack = 1.0 + 0x1p-20;

constexpr double kTrigBound = (kKernelError + kExtendedError) * kSlack;
constexpr double kProductBound =
    (kKernelError + kRoundError + kExtendedError + kExtendedRoundError) * kSlack;
constexpr double kMercatorAbsolute =
    (2 * kKernelError + kRoundError + 2 * kExtendedError + kExtendedRoundError) * kSlack;
constexpr double kMercatorRelative = (kLogError + kExtendedError) * kSlack;

constexpr int kSingleDroppedBits = 52 - 23;
constexpr int kReal6DroppedBits = 52 - 39;

// The Mercator ordinate is taken for t in [kLowestT, kHighestT].
constexpr Extended kLowestT = ExtendedConstant(1, -30);
constexpr Extended kHighestT = ExtendedConstant(0xC90FDA6896C24EC5, -63);  // 1.5707963

// True when every value within `bound` of `fast` rounds to the same value
// as `fast` when `dropped_bits` of its 53-bit significand are dropped.
bool ProvenRounding(double fast, double bound, int dropped_bits) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(fast);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  if (biased < 1023 - 100 || biased > 1023 + 100) return false;
  const std::uint64_t dropped = (std::uint64_t{1} << dropped_bits) - 1;
  const std::uint64_t half = std::uint64_t{1} << (dropped_bits - 1);
  const std::uint64_t fraction = bits & dropped;
  const std::uint64_t kept_fraction = bits & ((std::uint64_t{1} << 52) - 1) & ~dropped;
  if (kept_fraction == 0 && fraction < half) return false;
  const double midpoint = std::bit_cast<double>((bits & ~dropped) | half);
  return std::fabs(fast - midpoint) > bound;
}

// The six-byte form of a double proven not to lie near a rounding boundary.
Real6 Real6FromDouble(double value) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  int exponent = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
  const std::uint64_t significand =
      (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  std::uint64_t top =
      (significand >> kReal6DroppedBits) + ((significand >> (kReal6DroppedBits - 1)) & 1);
  if (top >> 40) {
    top >>= 1;
    ++exponent;
  }
  std::uint64_t field = top & ((std::uint64_t{1} << 39) - 1);
  if (bits >> 63) field |= std::uint64_t{1} << 39;
  Real6 out{};
  out[0] = static_cast<std::uint8_t>(exponent + 129);
  for (int i = 1; i <= 5; ++i) {
    out[i] = static_cast<std::uint8_t>(field & 0xFF);
    field >>= 8;
  }
  return out;
}

// The six-byte rounding of a double proven not to lie near a boundary.
double RoundedToReal6(double value) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  const std::uint64_t dropped = (std::uint64_t{1} << kReal6DroppedBits) - 1;
  const std::uint64_t half = std::uint64_t{1} << (kReal6DroppedBits - 1);
  // Adding the half carries into the kept bits exactly when the value rounds
  // up, and into the exponent when the significand overflows.
  return std::bit_cast<double>(((bits & ~dropped) + ((bits & dropped) >= half ? half * 2 : 0)));
}

struct FastValues {
  double mercator, x, y, z;
};

// The four derived values before their storage rounding, with the
// latitude's cosine proven and rounded to six-byte precision on the way.
bool ComputeFastValues(Extended t, Extended a, Extended b, FastValues& out) {
  if (!(t >= kLowestT && t <= kHighestT)) return false;
  FastSineCosine t_sc;
  FastSineCosine lat_sc;
  FastSineCosine lon_sc;
  if (!FastSinCos(ExtendedToDouble(t), t_sc) || !FastSinCos(ExtendedToDouble(a), lat_sc) ||
      !FastSinCos(ExtendedToDouble(b), lon_sc)) {
    return false;
  }
  if (!ProvenRounding(lat_sc.cosine, std::fabs(lat_sc.cosine) * kTrigBound, kReal6DroppedBits)) {
    return false;
  }
  const double cos_lat = RoundedToReal6(lat_sc.cosine);
  out.mercator = FastLog(t_sc.sine / t_sc.cosine);
  out.x = cos_lat * lon_sc.cosine;
  out.y = cos_lat * lon_sc.sine;
  out.z = lat_sc.sine;
  return true;
}

bool ProvenOutputs(const FastValues& v, int dropped_bits) {
  return ProvenRounding(v.mercator, kMercatorAbsolute + std::fabs(v.mercator) * kMercatorRelative,
                        dropped_bits) &&
         ProvenRounding(v.x, std::fabs(v.x) * kProductBound, dropped_bits) &&
         ProvenRounding(v.y, std::fabs(v.y) * kProductBound, dropped_bits) &&
         ProvenRounding(v.z, std::fabs(v.z) * kTrigBound, dropped_bits);
}

}  // namespace

bool TryFastSinglePoint(float latitude, float longitude, SingleDerivation& out) {
  const Extended lat = ExtendedFromDouble(latitude);
  const Extended t = ExtendedFromDouble(ExtendedToFloat(HalfAngleSum(lat)));
  const Extended a = ThroughReal6(kReal6PiOver180 * lat);
  const Extended b = ThroughReal6(kReal6PiOver180 * ExtendedFromDouble(longitude));
  FastValues v;
  if (!ComputeFastValues(t, a, b, v) || !ProvenOutputs(v, kSingleDroppedBits)) return false;
  out.mercator = static_cast<float>(v.mercator);
  out.x = static_cast<float>(v.x);
  out.y = static_cast<float>(v.y);
  out.z = static_cast<float>(v.z);
  return true;
}

bool TryFastReal6Point(Extended latitude, Extended longitude, Real6Derivation& out) {
  const Extended t = ThroughReal6(HalfAngleSum(latitude));
  const Extended a = ThroughReal6(kReal6PiOver180 * latitude);
  const Extended b = ThroughReal6(kReal6PiOver180 * longitude);
  FastValues v;
  if (!ComputeFastValues(t, a, b, v) || !ProvenOutputs(v, kReal6DroppedBits)) return false;
  out.mercator = Real6FromDouble(v.mercator);
  out.x = Real6FromDouble(v.x);
  out.y = Real6FromDouble(v.y);
  out.z = Real6FromDouble(v.z);
  return true;
}

}  // namespace mapdata
