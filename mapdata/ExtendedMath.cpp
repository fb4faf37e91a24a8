#include "mapdata/ExtendedMath.h"

#include <cmath>

#include "common/CorrectMath.h"

namespace {

// Arguments up to this magnitude are reduced here; with at most 11 bits in
// the quadrant count, its products with the 53-bit parts of pi/2 are exact.
constexpr long double kFastLimit = 1000.0L;

constexpr long double kTwoOverPi = 0xA2F9836E4E44152AP-64L;
// pi/2 = kPiHalf1 + kPiHalf2 + kPiHalf3 + kPiHalf4 to about 240 bits.
constexpr long double kPiHalf1 = 0xC90FDAA22168C000P-63L;
constexpr long double kPiHalf2 = 0x8D313198A2E03800P-117L;
constexpr long double kPiHalf3 = -0xF8CBB5BF6C7DDD66P-173L;
constexpr long double kPiHalf4 = -0xCE2FF7D1056713B2P-241L;
// The extended value nearest to pi/4: arguments up to it need no reduction.
constexpr long double kExtendedPiQuarter = 0xC90FDAA22168C235P-64L;

// Taylor coefficients (-1)^n / (2n+1)! and (-1)^n / (2n)!, each the nearest
// extended value. On [-pi/4, pi/4] the first term left out is below 2^-80
// of the result.
constexpr long double kSin3 = -0xAAAAAAAAAAAAAAABP-66L;
constexpr long double kSin5 = 0x8888888888888889P-70L;
constexpr long double kSin7 = -0xD00D00D00D00D00DP-76L;
constexpr long double kSin9 = 0xB8EF1D2AB6399C7DP-82L;
constexpr long double kSin11 = -0xD7322B3FAA271C7FP-89L;
constexpr long double kSin13 = 0xB092309D43684BE5P-96L;
constexpr long double kSin15 = -0xD73F9F399DC0F88FP-104L;
constexpr long double kSin17 = 0xCA963B81856A5359P-112L;
constexpr long double kSin19 = -0x97A4DA340A0AB926P-120L;
constexpr long double kSin21 = 0xB8DC77B6E7AB8C5FP-129L;
constexpr long double kSin23 = -0xBB0DA098B1C0CECCP-138L;
constexpr long double kCos4 = 0xAAAAAAAAAAAAAAABP-68L;
constexpr long double kCos6 = -0xB60B60B60B60B60BP-73L;
constexpr long double kCos8 = 0xD00D00D00D00D00DP-79L;
constexpr long double kCos10 = -0x93F27DBBC4FAE397P-85L;
constexpr long double kCos12 = 0x8F76C77FC6C4BDAAP-92L;
constexpr long double kCos14 = -0xC9CBA54603E4E906P-100L;
constexpr long double kCos16 = 0xD73F9F399DC0F88FP-108L;
constexpr long double kCos18 = -0xB413C31DCBECBBDEP-116L;
constexpr long double kCos20 = 0xF2A15D201011283DP-125L;
constexpr long double kCos22 = -0x8671CB6DBFC294A3P-133L;
constexpr long double kCos24 = 0xF96780CB97ABBE65P-143L;

// An argument as an unevaluated sum hi + lo, |lo| at most half an ulp of hi.
struct Reduced {
  long double hi;
  long double lo;
  unsigned quadrant;
};

// x minus the nearest multiple k of pi/2. x - k*kPiHalf1 is exact (both
// terms are exact and within a factor of two of each other) and so is
// k*kPiHalf2; the error of the next subtraction is kept by a two-sum.
Reduced ReduceQuarterTurns(long double x) {
  if (std::fabs(x) <= kExtendedPiQuarter) return {x, 0.0L, 0};
  // Adding and taking away 1.5 * 2^63 rounds to an integer in the current
  // (nearest) mode without the cost of nearbyintl's environment handling.
  constexpr long double kRoundingShift = 0x3P62L;
  const long double k = (x * kTwoOverPi + kRoundingShift) - kRoundingShift;
  const long double r1 = x - k * kPiHalf1;
  const long double b = -(k * kPiHalf2);
  const long double s = r1 + b;
  const long double b_virtual = s - r1;
  const long double error = (r1 - (s - b_virtual)) + (b - b_virtual);
  const long double tail = (error - k * kPiHalf3) - k * kPiHalf4;
  const long double hi = s + tail;
  const long double lo = tail - (hi - s);
  return {hi, lo, static_cast<unsigned>(static_cast<long long>(k)) & 3u};
}

// sin(x + y) for |x| <= pi/4: x plus a correction of at most a tenth of it.
long double SinKernel(long double x, long double y) {
  const long double z = x * x;
  const long double v = z * x;
  const long double r =
      kSin5 +
      z * (kSin7 +
           z * (kSin9 + z * (kSin11 +
                             z * (kSin13 +
                                  z * (kSin15 +
                                       z * (kSin17 + z * (kSin19 + z * (kSin21 + z * kSin23))))))));
  return x - ((z * (0.5L * y - v * r) - y) - v * kSin3);
}

// cos(x + y) for |x| <= pi/4. x*x is split exactly into zh + zl, so that
// 1 - zh/2 is formed without error and only the final sum rounds.
long double CosKernel(long double x, long double y) {
  constexpr long double kSplitter = 0x1p32L + 1.0L;
  const long double split = kSplitter * x;
  const long double xh = split - (split - x);
  const long double xl = x - xh;
  const long double zh = x * x;
  const long double zl = ((xh * xh - zh) + 2.0L * xh * xl) + xl * xl;
  const long double z = zh;
  const long double r =
      z *
      (kCos4 +
       z * (kCos6 +
            z * (kCos8 +
                 z * (kCos10 +
                      z * (kCos12 +
                           z * (kCos14 +
                                z * (kCos16 +
                                     z * (kCos18 + z * (kCos20 + z * (kCos22 + z * kCos24))))))))));
  const long double hz = 0.5L * zh;
  const long double w = 1.0L - hz;
  return w + (((1.0L - w) - hz) + ((z * r - x * y) - 0.5L * zl));
}

bool InFastRange(long double x) {
  return std::fabs(x) <= kFastLimit;
}

}  // namespace

SineCosine SinCosExtended(long double x) {
  if (!InFastRange(x)) {
    SineCosine sc;
    SinCosCorrectlyRounded(x, sc.sine, sc.cosine);
    return sc;
  }
  const Reduced r = ReduceQuarterTurns(x);
  const long double s = SinKernel(r.hi, r.lo);
  const long double c = CosKernel(r.hi, r.lo);
  switch (r.quadrant) {
    case 0:
      return {s, c};
    case 1:
      return {c, -s};
    case 2:
      return {-s, -c};
    default:
      return {-c, s};
  }
}

long double LogExtended(long double x) {
  return LogCorrectlyRounded(x);
}
