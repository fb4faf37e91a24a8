#include "mapdata/ExtendedMath.h"

#include <cmath>

#include "common/CorrectMath.h"

using common::Extended;
using common::ExtendedConstant;
using common::ExtendedFromInt64;
using common::ExtendedToInt64;
using common::LogCorrectlyRounded;
using common::Magnitude;
using common::SinCosCorrectlyRounded;

namespace mapdata {

namespace {

// Arguments up to this magnitude are reduced here; with at most 11 bits in
// the quadrant count, its products with the 53-bit parts of pi/2 are exact.
constexpr Extended kFastLimit = ExtendedConstant(1000, 0);

constexpr Extended kTwoOverPi = ExtendedConstant(0xA2F9836E4E44152A, -64);
// pi/2 = kPiHalf1 + kPiHalf2 + kPiHalf3 + kPiHalf4 to about 240 bits.
constexpr Extended kPiHalf1 = ExtendedConstant(0xC90FDAA22168C000, -63);
constexpr Extended kPiHalf2 = ExtendedConstant(0x8D313198A2E03800, -117);
constexpr Extended kPiHalf3 = ExtendedConstant(0xF8CBB5BF6C7DDD66, -173, true);
constexpr Extended kPiHalf4 = ExtendedConstant(0xCE2FF7D1056713B2, -241, true);
// The extended value nearest to pi/4: arguments up to it need no reduction.
constexpr Extended kExtendedPiQuarter = ExtendedConstant(0xC90FDAA22168C235, -64);

// Taylor coefficients (-1)^n / (2n+1)! and (-1)^n / (2n)!, each the nearest
// extended value. On [-pi/4, pi/4] the first term left out is below 2^-80
// of the result.
constexpr Extended kSin3 = ExtendedConstant(0xAAAAAAAAAAAAAAAB, -66, true);
constexpr Extended kSin5 = ExtendedConstant(0x8888888888888889, -70);
constexpr Extended kSin7 = ExtendedConstant(0xD00D00D00D00D00D, -76, true);
constexpr Extended kSin9 = ExtendedConstant(0xB8EF1D2AB6399C7D, -82);
constexpr Extended kSin11 = ExtendedConstant(0xD7322B3FAA271C7F, -89, true);
constexpr Extended kSin13 = ExtendedConstant(0xB092309D43684BE5, -96);
constexpr Extended kSin15 = ExtendedConstant(0xD73F9F399DC0F88F, -104, true);
constexpr Extended kSin17 = ExtendedConstant(0xCA963B81856A5359, -112);
constexpr Extended kSin19 = ExtendedConstant(0x97A4DA340A0AB926, -120, true);
constexpr Extended kSin21 = ExtendedConstant(0xB8DC77B6E7AB8C5F, -129);
constexpr Extended kSin23 = ExtendedConstant(0xBB0DA098B1C0CECC, -138, true);
constexpr Extended kCos4 = ExtendedConstant(0xAAAAAAAAAAAAAAAB, -68);
constexpr Extended kCos6 = ExtendedConstant(0xB60B60B60B60B60B, -73, true);
constexpr Extended kCos8 = ExtendedConstant(0xD00D00D00D00D00D, -79);
constexpr Extended kCos10 = ExtendedConstant(0x93F27DBBC4FAE397, -85, true);
constexpr Extended kCos12 = ExtendedConstant(0x8F76C77FC6C4BDAA, -92);
constexpr Extended kCos14 = ExtendedConstant(0xC9CBA54603E4E906, -100, true);
constexpr Extended kCos16 = ExtendedConstant(0xD73F9F399DC0F88F, -108);
constexpr Extended kCos18 = ExtendedConstant(0xB413C31DCBECBBDE, -116, true);
constexpr Extended kCos20 = ExtendedConstant(0xF2A15D201011283D, -125);
constexpr Extended kCos22 = ExtendedConstant(0x8671CB6DBFC294A3, -133, true);
constexpr Extended kCos24 = ExtendedConstant(0xF96780CB97ABBE65, -143);

constexpr Extended kHalf = ExtendedConstant(1, -1);
constexpr Extended kOne = ExtendedConstant(1, 0);
constexpr Extended kTwo = ExtendedConstant(1, 1);

// An argument as an unevaluated sum hi + lo, |lo| at most half an ulp of hi.
struct Reduced {
  Extended hi;
  Extended lo;
  unsigned quadrant;
};

// x minus the nearest multiple k of pi/2. x - k*kPiHalf1 is exact (both
// terms are exact and within a factor of two of each other) and so is
// k*kPiHalf2; the error of the next subtraction is kept by a two-sum.
Reduced ReduceQuarterTurns(Extended x) {
  if (Magnitude(x) <= kExtendedPiQuarter) return {x, ExtendedFromInt64(0), 0};
  // Adding and taking away 1.5 * 2^63 rounds to an integer in the current
  // (nearest) mode without the cost of nearbyintl's environment handling.
  // The software type rounds as the x87 does, so the addition rounds the
  // same way there.
  constexpr Extended kRoundingShift = ExtendedConstant(3, 62);
  const Extended k = (x * kTwoOverPi + kRoundingShift) - kRoundingShift;
  const Extended r1 = x - k * kPiHalf1;
  const Extended b = -(k * kPiHalf2);
  const Extended s = r1 + b;
  const Extended b_virtual = s - r1;
  const Extended error = (r1 - (s - b_virtual)) + (b - b_virtual);
  const Extended tail = (error - k * kPiHalf3) - k * kPiHalf4;
  const Extended hi = s + tail;
  const Extended lo = tail - (hi - s);
  return {hi, lo, static_cast<unsigned>(ExtendedToInt64(k)) & 3u};
}

// sin(x + y) for |x| <= pi/4: x plus a correction of at most a tenth of it.
Extended SinKernel(Extended x, Extended y) {
  const Extended z = x * x;
  const Extended v = z * x;
  const Extended r =
      kSin5 +
      z * (kSin7 +
           z * (kSin9 + z * (kSin11 +
                             z * (kSin13 +
                                  z * (kSin15 +
                                       z * (kSin17 + z * (kSin19 + z * (kSin21 + z * kSin23))))))));
  return x - ((z * (kHalf * y - v * r) - y) - v * kSin3);
}

// cos(x + y) for |x| <= pi/4. x*x is split exactly into zh + zl, so that
// 1 - zh/2 is formed without error and only the final sum rounds.
Extended CosKernel(Extended x, Extended y) {
  constexpr Extended kSplitter = ExtendedConstant(0x100000001, 0);  // 2^32 + 1
  const Extended split = kSplitter * x;
  const Extended xh = split - (split - x);
  const Extended xl = x - xh;
  const Extended zh = x * x;
  const Extended zl = ((xh * xh - zh) + kTwo * xh * xl) + xl * xl;
  const Extended z = zh;
  const Extended r =
      z *
      (kCos4 +
       z * (kCos6 +
            z * (kCos8 +
                 z * (kCos10 +
                      z * (kCos12 +
                           z * (kCos14 +
                                z * (kCos16 +
                                     z * (kCos18 + z * (kCos20 + z * (kCos22 + z * kCos24))))))))));
  const Extended hz = kHalf * zh;
  const Extended w = kOne - hz;
  return w + (((kOne - w) - hz) + ((z * r - x * y) - kHalf * zl));
}

bool InFastRange(Extended x) {
  return Magnitude(x) <= kFastLimit;
}

}  // namespace

SineCosine SinCosExtended(Extended x) {
  if (!InFastRange(x)) {
    SineCosine sc;
    SinCosCorrectlyRounded(x, sc.sine, sc.cosine);
    return sc;
  }
  const Reduced r = ReduceQuarterTurns(x);
  const Extended s = SinKernel(r.hi, r.lo);
  const Extended c = CosKernel(r.hi, r.lo);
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

Extended LogExtended(Extended x) {
  return LogCorrectlyRounded(x);
}

}  // namespace mapdata
