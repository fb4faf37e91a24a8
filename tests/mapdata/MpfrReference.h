#pragma once

// True values of sine, cosine and logarithm from MPFR, rounded to 113 bits
// (quad precision's significand, far beyond any precision measured against
// them), and the errors of extended and double results in their terms.

// clang-format off
#include <cstdint>  // before mpfr.h, which then declares its uintmax_t calls
#include <mpfr.h>
// clang-format on

#include <cmath>

class TrueNumber {
 public:
  TrueNumber() { mpfr_init2(value_, kBits); }
  ~TrueNumber() { mpfr_clear(value_); }
  TrueNumber(const TrueNumber&) = delete;
  TrueNumber& operator=(const TrueNumber&) = delete;

  mpfr_ptr get() { return value_; }
  bool IsZero() const { return mpfr_zero_p(value_) != 0; }

  // |value - true| / true.
  double RelativeError(long double value) const {
    TrueNumber d;
    mpfr_set_ld(d.value_, value, MPFR_RNDN);
    mpfr_sub(d.value_, d.value_, value_, MPFR_RNDN);
    mpfr_div(d.value_, d.value_, value_, MPFR_RNDN);
    return std::fabs(mpfr_get_d(d.value_, MPFR_RNDN));
  }

  // |value - true| in units of the last place of an extended value of the
  // true value's size (2^(e - 64) for a true value in [2^(e-1), 2^e)).
  double UlpError(long double value) const {
    if (IsZero()) return value == 0 ? 0.0 : 1e30;
    TrueNumber d;
    mpfr_set_ld(d.value_, value, MPFR_RNDN);
    mpfr_sub(d.value_, d.value_, value_, MPFR_RNDN);
    mpfr_mul_2si(d.value_, d.value_, 64 - mpfr_get_exp(value_), MPFR_RNDN);
    return std::fabs(mpfr_get_d(d.value_, MPFR_RNDN));
  }

 private:
  static constexpr mpfr_prec_t kBits = 113;
  mpfr_t value_;
};

// Both from one call, which costs little more than one of them.
struct TrueSinCos {
  explicit TrueSinCos(long double x) {
    mpfr_t argument;
    mpfr_init2(argument, 64);
    mpfr_set_ld(argument, x, MPFR_RNDN);
    mpfr_sin_cos(sine.get(), cosine.get(), argument, MPFR_RNDN);
    mpfr_clear(argument);
  }
  TrueNumber sine, cosine;
};

struct TrueLog {
  explicit TrueLog(long double x) {
    mpfr_set_ld(value.get(), x, MPFR_RNDN);
    mpfr_log(value.get(), value.get(), MPFR_RNDN);
  }
  TrueNumber value;
};
