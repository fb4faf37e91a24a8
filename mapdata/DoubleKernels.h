#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>

#include "common/ExtendedNumber.h"

namespace mapdata {

// Sine, cosine and natural logarithm in double precision, all of them: the
// proven kernels of the fast derivation, and the quicker ones that check
// millions of records against the formulas.

// The fast derivation's kernels. FastSinCos is within 2^-51 relative of the
// true values for |x| <= 16 and returns false where it does not reduce x;
// FastLog within 2^-50 relative for t in [2^-31, 2^27]. FastDerivation.cpp
// holds the error analysis that proves these bounds and builds on them.
struct FastSineCosine {
  double sine, cosine;
};

namespace fast_kernel {

// Arguments reduced here; larger ones take the extended route.
inline constexpr double kReducibleLimit = 16.0;
inline constexpr double kSmallestReduced = 0x1p-40;

// pi/2 in pieces, as the extended route uses them.
inline constexpr common::Extended kPiHalf1 = common::ExtendedConstant(0xC90FDAA22168C000, -63);
inline constexpr common::Extended kPiHalf2 = common::ExtendedConstant(0x8D313198A2E03800, -117);
inline constexpr common::Extended kPiHalf3 =
    common::ExtendedConstant(0xF8CBB5BF6C7DDD66, -173, true);
inline constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
inline constexpr double kPiQuarterDouble = 0x1.921fb54442d18p-1;

// Taylor coefficients, each the double nearest to (-1)^n / n!.
inline constexpr double kSin3 = -1.0 / 6;
inline constexpr double kSin5 = 1.0 / 120;
inline constexpr double kSin7 = -1.0 / 5040;
inline constexpr double kSin9 = 1.0 / 362880;
inline constexpr double kSin11 = -1.0 / 39916800;
inline constexpr double kSin13 = 1.0 / 6227020800.0;
inline constexpr double kSin15 = -1.0 / 1307674368000.0;
inline constexpr double kSin17 = 1.0 / 355687428096000.0;
inline constexpr double kCos4 = 1.0 / 24;
inline constexpr double kCos6 = -1.0 / 720;
inline constexpr double kCos8 = 1.0 / 40320;
inline constexpr double kCos10 = -1.0 / 3628800;
inline constexpr double kCos12 = 1.0 / 479001600;
inline constexpr double kCos14 = -1.0 / 87178291200.0;
inline constexpr double kCos16 = 1.0 / 20922789888000.0;

struct Reduced {
  double hi, lo;
  unsigned quadrant;
};

inline bool ReduceArgument(double x, Reduced& out) {
  if (std::fabs(x) <= kPiQuarterDouble) {
    out = {x, 0.0, 0};
    return true;
  }
  if (!(std::fabs(x) <= kReducibleLimit)) return false;
  // Adding and taking away 1.5 * 2^52 rounds to an integer.
  constexpr double kRoundingShift = 0x1.8p52;
  const double k = (x * kTwoOverPi + kRoundingShift) - kRoundingShift;
  const common::Extended kl = common::ExtendedFromDouble(k);
  const common::Extended r1 = common::ExtendedFromDouble(x) - kl * kPiHalf1;
  const common::Extended s = r1 - kl * kPiHalf2;
  const common::Extended tail = -(kl * kPiHalf3);
  const double hi = common::ExtendedToDouble(s);
  const double lo = common::ExtendedToDouble((s - common::ExtendedFromDouble(hi)) + tail);
  if (!(std::fabs(hi) >= kSmallestReduced)) return false;
  out = {hi, lo, static_cast<unsigned>(static_cast<int>(k)) & 3u};
  return true;
}

inline double SinKernel(double x, double y) {
  const double z = x * x;
  const double v = z * x;
  const double r =
      kSin5 + z * (kSin7 + z * (kSin9 + z * (kSin11 + z * (kSin13 + z * (kSin15 + z * kSin17)))));
  return x - ((z * (0.5 * y - v * r) - y) - v * kSin3);
}

inline double CosKernel(double x, double y) {
  constexpr double kSplitter = 0x1p27 + 1.0;
  const double split = kSplitter * x;
  const double xh = split - (split - x);
  const double xl = x - xh;
  const double zh = x * x;
  const double zl = ((xh * xh - zh) + 2.0 * xh * xl) + xl * xl;
  const double z = zh;
  const double r =
      z *
      (kCos4 + z * (kCos6 + z * (kCos8 + z * (kCos10 + z * (kCos12 + z * (kCos14 + z * kCos16))))));
  const double hz = 0.5 * zh;
  const double w = 1.0 - hz;
  return w + (((1.0 - w) - hz) + ((z * r - x * y) - 0.5 * zl));
}

}  // namespace fast_kernel

inline bool FastSinCos(double x, FastSineCosine& out) {
  fast_kernel::Reduced r;
  if (!fast_kernel::ReduceArgument(x, r)) return false;
  const double s = fast_kernel::SinKernel(r.hi, r.lo);
  const double c = fast_kernel::CosKernel(r.hi, r.lo);
  switch (r.quadrant) {
    case 0:
      out = {s, c};
      break;
    case 1:
      out = {c, -s};
      break;
    case 2:
      out = {-s, -c};
      break;
    default:
      out = {-c, s};
      break;
  }
  return true;
}

namespace fast_kernel {

// ln 2 = kLn2High + kLn2Low; kLn2High keeps 44 bits so that its products
// with exponents up to 32 are exact.
inline constexpr double kLn2High =
    std::bit_cast<double>(std::bit_cast<std::uint64_t>(std::numbers::ln2) & ~std::uint64_t{0x1FF});
// The rest of the x87's ln 2 (the extended value nearest to it, whatever
// long double is here): its bits below kLn2High, exact in a double.
inline constexpr std::uint64_t kLn2Extended = 0xB17217F7D1CF79AC;  // times 2^-64
inline constexpr double kLn2Low =
    static_cast<double>(
        static_cast<std::int64_t>(kLn2Extended - static_cast<std::uint64_t>(kLn2High * 0x1p64))) *
    0x1p-64;
#if ZEMLARO_NATIVE_EXTENDED
static_assert(kLn2Low == static_cast<double>(std::numbers::ln2_v<long double> - kLn2High));
#endif

}  // namespace fast_kernel

inline double FastLog(double t) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(t);
  int exponent = static_cast<int>(bits >> 52) - 1023;
  std::uint64_t scaled = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1023} << 52);
  double m = std::bit_cast<double>(scaled);
  if (m > std::numbers::sqrt2) {
    m *= 0.5;
    ++exponent;
  }
  const double s = (m - 1.0) / (m + 1.0);
  const double z = s * s;
  const double q =
      z *
      (1.0 / 3 +
       z * (1.0 / 5 +
            z * (1.0 / 7 +
                 z * (1.0 / 9 +
                      z * (1.0 / 11 +
                           z * (1.0 / 13 +
                                z * (1.0 / 15 +
                                     z * (1.0 / 17 +
                                          z * (1.0 / 19 + z * (1.0 / 21 + z * (1.0 / 23)))))))))));
  const double two_s = 2.0 * s;
  const double log_m = two_s + two_s * q;
  const double e = exponent;
  return e * fast_kernel::kLn2High + (log_m + e * fast_kernel::kLn2Low);
}

// The checking kernels: within a few units in the last place of a double,
// far below the precision of any stored form, and a few times quicker than
// the C library's for the arguments map data has.

// Minimax polynomials for sine and cosine of |r| <= pi/4, z = r * r; one
// definition for the scalar and the array kernel, so both round alike.
inline double QuickSinPolynomial(double r, double z) {
  return r +
         r * z *
             (-1.66666666666666324348e-01 +
              z * (8.33333333332248946124e-03 +
                   z * (-1.98412698298579493134e-04 +
                        z * (2.75573137070700676789e-06 +
                             z * (-2.50507602534068634195e-08 + z * 1.58969099521155010221e-10)))));
}

inline double QuickCosPolynomial(double z) {
  return 1 - 0.5 * z +
         z * z *
             (4.16666666666666019037e-02 +
              z * (-1.38888888888741095749e-03 +
                   z * (2.48015872894767294178e-05 +
                        z * (-2.75573143513906633035e-07 +
                             z * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11)))));
}

// Sine and cosine. Arguments up to 2^19 are brought within pi/4 by
// subtracting a multiple of pi/2 held in three parts (the first 33 bits
// long, so the products are exact); larger ones go to the C library.
inline void QuickSinCos(double x, double& sine, double& cosine) {
  if (!(std::fabs(x) < 0x1p19)) {
    sincos(x, &sine, &cosine);
    return;
  }
  constexpr double kTwoOverPi = 6.36619772367581382433e-01;
  constexpr double kPiOver2a = 1.57079632673412561417e+00;
  constexpr double kPiOver2b = 6.07710050630396597660e-11;
  constexpr double kPiOver2c = 2.02226624879595063154e-21;
  constexpr double kRoundShift = 0x1.8p52;
  const double n = (x * kTwoOverPi + kRoundShift) - kRoundShift;
  const double r = ((x - n * kPiOver2a) - n * kPiOver2b) - n * kPiOver2c;
  const double z = r * r;
  const double s = QuickSinPolynomial(r, z);
  const double c = QuickCosPolynomial(z);
  switch (static_cast<std::int64_t>(n) & 3) {
    case 0:
      sine = s, cosine = c;
      break;
    case 1:
      sine = c, cosine = -s;
      break;
    case 2:
      sine = -s, cosine = -c;
      break;
    default:
      sine = -c, cosine = s;
      break;
  }
}

// ln x for finite x > 0: x = 2^k * f with f within [sqrt(1/2), sqrt(2)),
// ln f = 2 atanh(u) with u = (f - 1) / (f + 1), |u| < 0.172.
inline double QuickLog(double x) {
  if (!(x > 0x1p-1022 && x < 0x1p1023)) return std::log(x);
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  int k = static_cast<int>(bits >> 52) - 1023;
  double f = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
  if (f > 1.41421356237309504880) {
    f *= 0.5;
    ++k;
  }
  const double u = (f - 1) / (f + 1);
  const double v = u * u;
  const double series =
      1 +
      v * (1.0 / 3 +
           v * (1.0 / 5 +
                v * (1.0 / 7 + v * (1.0 / 9 + v * (1.0 / 11 +
                                                   v * (1.0 / 13 +
                                                        v * (1.0 / 15 +
                                                             v * (1.0 / 17 + v * (1.0 / 19)))))))));
  constexpr double kLn2High = 6.93147180369123816490e-01;
  constexpr double kLn2Low = 1.90821492927058770002e-10;
  return k * kLn2High + (2 * u * series + k * kLn2Low);
}

// The same sine and cosine over arrays, without branches, so that the
// records of a block overlap in the processor instead of waiting on one
// polynomial after another. Arguments of 2^19 and beyond come out wrong
// here and must be redone with QuickSinCos.
inline void QuickSinCosArray(const double* x, double* sine, double* cosine, std::size_t n) {
  constexpr double kTwoOverPi = 6.36619772367581382433e-01;
  constexpr double kPiOver2a = 1.57079632673412561417e+00;
  constexpr double kPiOver2b = 6.07710050630396597660e-11;
  constexpr double kPiOver2c = 2.02226624879595063154e-21;
  constexpr double kRoundShift = 0x1.8p52;
  for (std::size_t i = 0; i < n; ++i) {
    const double shifted = x[i] * kTwoOverPi + kRoundShift;
    // The low bits of the shifted sum are those of the nearest integer.
    const std::uint64_t quadrant = std::bit_cast<std::uint64_t>(shifted);
    const double q = shifted - kRoundShift;
    const double r = ((x[i] - q * kPiOver2a) - q * kPiOver2b) - q * kPiOver2c;
    const double z = r * r;
    const double s = QuickSinPolynomial(r, z);
    const double c = QuickCosPolynomial(z);
    const bool swap = (quadrant & 1) != 0;
    const double a = swap ? c : s, b = swap ? s : c;
    sine[i] = (quadrant & 2) != 0 ? -a : a;
    cosine[i] = ((quadrant + 1) & 2) != 0 ? -b : b;
  }
}

// QuickLog over an array of finite normal positive values, without branches.
inline void QuickLogArray(const double* x, double* out, std::size_t n) {
  constexpr double kLn2High = 6.93147180369123816490e-01;
  constexpr double kLn2Low = 1.90821492927058770002e-10;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x[i]);
    // Split at sqrt(2) by the significand's bits: above it, halve.
    const std::uint64_t upper = (bits & 0x000FFFFFFFFFFFFFull) > 0x6A09E667F3BCDull ? 1 : 0;
    const double f =
        std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | ((0x3FFull - upper) << 52));
    // The exponent as a double through the bits of 2^52 + e.
    const double k =
        std::bit_cast<double>(0x4330000000000000ull | ((bits >> 52) + upper)) - (0x1p52 + 1023);
    const double u = (f - 1) / (f + 1);
    const double v = u * u;
    const double series =
        1 + v * (1.0 / 3 +
                 v * (1.0 / 5 +
                      v * (1.0 / 7 +
                           v * (1.0 / 9 +
                                v * (1.0 / 11 +
                                     v * (1.0 / 13 +
                                          v * (1.0 / 15 + v * (1.0 / 17 + v * (1.0 / 19)))))))));
    out[i] = k * kLn2High + (2 * u * series + k * kLn2Low);
  }
}

}  // namespace mapdata
