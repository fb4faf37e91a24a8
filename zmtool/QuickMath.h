#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

// Sine, cosine and natural logarithm in double precision, for checking
// millions of records against the formulas: within a few units in the last
// place of a double, far below the precision of any stored form, and a few
// times quicker than the C library's for the arguments map data has.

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
  // Minimax polynomials for |r| <= pi/4.
  const double s =
      r + r * z *
              (-1.66666666666666324348e-01 +
               z * (8.33333333332248946124e-03 +
                    z * (-1.98412698298579493134e-04 +
                         z * (2.75573137070700676789e-06 + z * (-2.50507602534068634195e-08 +
                                                                z * 1.58969099521155010221e-10)))));
  const double c =
      1 - 0.5 * z +
      z * z *
          (4.16666666666666019037e-02 +
           z * (-1.38888888888741095749e-03 +
                z * (2.48015872894767294178e-05 +
                     z * (-2.75573143513906633035e-07 +
                          z * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11)))));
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
    const double s =
        r +
        r * z *
            (-1.66666666666666324348e-01 +
             z * (8.33333333332248946124e-03 +
                  z * (-1.98412698298579493134e-04 +
                       z * (2.75573137070700676789e-06 +
                            z * (-2.50507602534068634195e-08 + z * 1.58969099521155010221e-10)))));
    const double c =
        1 - 0.5 * z +
        z * z *
            (4.16666666666666019037e-02 +
             z * (-1.38888888888741095749e-03 +
                  z * (2.48015872894767294178e-05 +
                       z * (-2.75573143513906633035e-07 +
                            z * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11)))));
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
