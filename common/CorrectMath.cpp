#include "common/CorrectMath.h"

// clang-format off
#include <cstdint>  // before mpfr.h, which then declares its uintmax_t calls
#include <mpfr.h>
// clang-format on

#include <array>
#include <cassert>
#include <limits>

namespace common {

namespace {

// An MPFR number for the duration of a scope.
class MpfrNumber {
 public:
  explicit MpfrNumber(mpfr_prec_t precision) { mpfr_init2(value_, precision); }
  ~MpfrNumber() { mpfr_clear(value_); }
  MpfrNumber(const MpfrNumber&) = delete;
  MpfrNumber& operator=(const MpfrNumber&) = delete;
  mpfr_ptr get() { return value_; }

 private:
  mpfr_t value_;
};

// Exact for a finite value and a precision of at least 64 bits.
template <class T>
void SetMpfr(mpfr_ptr out, T x) {
  const ExtendedBits bits = BitsOf(x);
  const int scale = bits.biased_exponent == 0 ? 1 - kExtendedBias - 63
                                              : bits.biased_exponent - kExtendedBias - 63;
  mpfr_set_uj_2exp(out, bits.significand, scale, MPFR_RNDN);
  if (bits.negative) mpfr_neg(out, out, MPFR_RNDN);
}

// Rounds to nearest at 64 bits. Only for results in the normal range, as
// logarithms, sines and cosines of extended values are.
template <class T>
T GetMpfr(mpfr_ptr in) {
  if (mpfr_zero_p(in)) return ExtendedFromBits<T>({mpfr_signbit(in) != 0, 0, 0});
  MpfrNumber rounded(64);
  mpfr_set(rounded.get(), in, MPFR_RNDN);
  const bool negative = mpfr_signbit(rounded.get()) != 0;
  const mpfr_exp_t exponent = mpfr_get_exp(rounded.get());  // value in [2^(e-1), 2^e)
  mpfr_abs(rounded.get(), rounded.get(), MPFR_RNDN);
  mpfr_mul_2si(rounded.get(), rounded.get(), 64 - exponent, MPFR_RNDN);
  const std::uint64_t significand = mpfr_get_uj(rounded.get(), MPFR_RNDN);
  const int biased = static_cast<int>(exponent) - 1 + kExtendedBias;
  assert(biased > 0 && biased < kExtendedMaxBiased);
  return ExtendedFromBits<T>({negative, biased, significand});
}

template <class T>
T MpfrLog(T x) {
  MpfrNumber argument(64);
  MpfrNumber result(64);
  SetMpfr(argument.get(), x);
  mpfr_log(result.get(), argument.get(), MPFR_RNDN);
  return GetMpfr<T>(result.get());
}

template <class T>
T Constant(bool negative, int biased, std::uint64_t significand) {
  return ExtendedFromBits<T>({negative, biased, significand});
}

// An unevaluated sum hi + lo.
template <class T>
struct Pair {
  T hi;
  T lo;
};

// Exact: hi + lo == a + b.
template <class T>
Pair<T> TwoSum(T a, T b) {
  const T s = a + b;
  const T b_virtual = s - a;
  const T a_virtual = s - b_virtual;
  return {s, (a - a_virtual) + (b - b_virtual)};
}

// Exact: hi + lo == a * b. Splitting at 2^32 + 1 leaves halves of at most
// 32 bits, whose products are exact in 64.
template <class T>
Pair<T> TwoProduct(T a, T b, T splitter) {
  auto split = [&splitter](T v) {
    const T t = splitter * v;
    const T high = t - (t - v);
    return Pair<T>{high, v - high};
  };
  const Pair<T> sa = split(a);
  const Pair<T> sb = split(b);
  const T p = a * b;
  return {p, ((sa.hi * sb.hi - p) + sa.hi * sb.lo + sa.lo * sb.hi) + sa.lo * sb.lo};
}

// ln(j / 256) for j = 181..362 as hi + lo, each rounded to nearest: about
// 128 bits. Worked out once by MPFR.
constexpr int kFirstNode = 181;
constexpr int kLastNode = 362;
constexpr int kNodeScale = 256;

template <class T>
struct LogTable {
  std::array<Pair<T>, kLastNode - kFirstNode + 1> nodes;
  Pair<T> ln2;  // hi has 48 bits, so k * hi is exact for every exponent k
  // 2/3, 2/5, 2/7, 2/9: the series of 2 atanh(s) / s after its first term.
  std::array<T, 4> series;
  T node_scale;   // 256
  T half;         // 1/2
  T bound_scale;  // 2^-74
  T splitter;     // 2^32 + 1
};

template <class T>
LogTable<T> ComputeLogTable() {
  LogTable<T> table;
  MpfrNumber exact(256);
  MpfrNumber rest(256);
  for (int j = kFirstNode; j <= kLastNode; ++j) {
    mpfr_set_ui(exact.get(), static_cast<unsigned long>(j), MPFR_RNDN);
    mpfr_div_ui(exact.get(), exact.get(), kNodeScale, MPFR_RNDN);
    mpfr_log(exact.get(), exact.get(), MPFR_RNDN);
    const T hi = GetMpfr<T>(exact.get());
    SetMpfr(rest.get(), hi);
    mpfr_sub(rest.get(), exact.get(), rest.get(), MPFR_RNDN);
    table.nodes[j - kFirstNode] = {hi, GetMpfr<T>(rest.get())};
  }
  mpfr_const_log2(exact.get(), MPFR_RNDN);
  MpfrNumber high(48);
  mpfr_set(high.get(), exact.get(), MPFR_RNDN);
  table.ln2.hi = GetMpfr<T>(high.get());
  mpfr_sub(rest.get(), exact.get(), high.get(), MPFR_RNDN);
  table.ln2.lo = GetMpfr<T>(rest.get());
  for (int i = 0; i < 4; ++i) {
    table.series[i] = ExtendedFromInt64<T>(2) / ExtendedFromInt64<T>(2 * i + 3);
  }
  table.node_scale = ExtendedFromInt64<T>(kNodeScale);
  table.half = Constant<T>(false, kExtendedBias - 1, std::uint64_t{1} << 63);
  table.bound_scale = Constant<T>(false, kExtendedBias - 74, std::uint64_t{1} << 63);
  table.splitter = Constant<T>(false, kExtendedBias + 32, 0x8000000080000000u);
  return table;
}

template <class T>
const LogTable<T>& GetLogTable() {
  static const LogTable<T> table = ComputeLogTable<T>();
  return table;
}

// x = 2^k * m with m in [1/sqrt 2, sqrt 2), so that |ln m| <= ln2 / 2 and
// k ln 2 + ln m cancels at most one bit.
struct Reduction {
  int k;
  ExtendedBits m;
};

Reduction ReduceToMantissa(const ExtendedBits& bits) {
  constexpr std::uint64_t kSqrt2Significand = 0xB504F333F9DE6484u;  // sqrt 2 * 2^63, rounded
  const NormalisedBits n = Normalise(bits);
  if (n.significand >= kSqrt2Significand)
    return {n.exponent + 1, {false, kExtendedBias - 1, n.significand}};
  return {n.exponent, {false, kExtendedBias, n.significand}};
}

// ln m = ln c + 2 atanh(s), s = (m - c) / (m + c), c = j/256 the node
// nearest to m: |s| < 2^-9.4, and with four terms of the series the part
// left out is below 2^-95 |s|.
//
// Error bound (relative to the result r = k ln2 + ln m, |r| >= 2^-9.1
// unless k = 0 and c = 1, where r = 2 atanh(s) itself): the table and
// ln 2 split carry 2^-127; s = s_hi + s_lo is within 2^-124 |s|; the series
// tail, computed from s_hi in extended, within 2^-80 |s|; the low parts sum
// with an error below 2^-80 |r|. |2s| <= 1.6 |r|, so the whole stays below
// 2^-77 |r|; the test uses 2^-74 and leaves the rest to MPFR.
template <class T>
Pair<T> EvaluateLog(const Reduction& r) {
  const LogTable<T>& table = GetLogTable<T>();
  const T m = ExtendedFromBits<T>(r.m);
  // m * 256 is exact; the node j is its nearest integer (the sum with 1/2
  // may round, which moves the node only where m lies midway, harmlessly).
  const int j = static_cast<int>(ExtendedToInt64(m * table.node_scale + table.half));
  assert(j >= kFirstNode && j <= kLastNode);
  const T c = ExtendedFromInt64<T>(j) / table.node_scale;  // exact
  const T f = m - c;                                       // exact: c/2 <= m <= 2c
  const Pair<T> d = TwoSum(m, c);
  const T s_hi = f / d.hi;
  const Pair<T> p = TwoProduct(s_hi, d.hi, table.splitter);
  const T s_lo = (((f - p.hi) - p.lo) - s_hi * d.lo) / d.hi;
  const T z = s_hi * s_hi;
  const T two = ExtendedFromInt64<T>(2);
  const std::array<T, 4>& a = table.series;
  const T q = a[0] + z * (a[1] + z * (a[2] + z * a[3]));
  const T series = z * s_hi * q;
  const Pair<T>& node = table.nodes[j - kFirstNode];
  const T k = ExtendedFromInt64<T>(r.k);
  const Pair<T> first = TwoSum(k * table.ln2.hi, node.hi);
  const Pair<T> second = TwoSum(first.hi, two * s_hi);
  const T lo = first.lo + second.lo + (k * table.ln2.lo + node.lo + (two * s_lo + series));
  const T hi = second.hi + lo;
  return {hi, lo - (hi - second.hi)};
}

enum class LogCase { kEvaluate, kDone };

template <class T>
LogCase HandleSpecialLog(T x, T& result) {
  const ExtendedBits bits = BitsOf(x);
  const T zero = ExtendedFromInt64<T>(0);
  if (IsNan(x) || (bits.negative && !(x == zero))) {
    result = ExtendedFromDouble<T>(std::numeric_limits<double>::quiet_NaN());
    return LogCase::kDone;
  }
  if (x == zero) {
    result = ExtendedFromDouble<T>(-std::numeric_limits<double>::infinity());
    return LogCase::kDone;
  }
  if (bits.biased_exponent == kExtendedMaxBiased || x == ExtendedFromInt64<T>(1)) {
    result = bits.biased_exponent == kExtendedMaxBiased ? x : zero;
    return LogCase::kDone;
  }
  return LogCase::kEvaluate;
}

}  // namespace

template <class T>
bool TryFastLog(T x, T& result) {
  if (HandleSpecialLog(x, result) == LogCase::kDone) return true;
  const Pair<T> v = EvaluateLog<T>(ReduceToMantissa(BitsOf(x)));
  // Every value within the bound rounds to the same extended value, or the
  // rounding is left undecided. lo +- bound are rounded too; the margin
  // from the proven 2^-77 to 2^-74 covers that.
  const T bound = Magnitude(v.hi) * GetLogTable<T>().bound_scale;
  const T low = v.hi + (v.lo - bound);
  const T high = v.hi + (v.lo + bound);
  if (!(low == high)) return false;
  result = low;
  return true;
}

template <class T>
T LogCorrectlyRounded(T x) {
  T result;
  if (TryFastLog(x, result)) return result;
  return MpfrLog(x);
}

template <class T>
void SinCosCorrectlyRounded(T x, T& sine, T& cosine) {
  if (IsNan(x) || BitsOf(x).biased_exponent == kExtendedMaxBiased) {
    sine = cosine = ExtendedFromDouble<T>(std::numeric_limits<double>::quiet_NaN());
    return;
  }
  MpfrNumber argument(64);
  MpfrNumber s(64);
  MpfrNumber c(64);
  SetMpfr(argument.get(), x);
  mpfr_sin_cos(s.get(), c.get(), argument.get(), MPFR_RNDN);
  sine = GetMpfr<T>(s.get());
  cosine = GetMpfr<T>(c.get());
}

template <class T>
T PowerOfTenCorrectlyRounded(int k) {
  assert(k >= -4000 && k <= 4000);
  MpfrNumber power(64);
  mpfr_set_ui(power.get(), 10, MPFR_RNDN);
  mpfr_pow_si(power.get(), power.get(), k, MPFR_RNDN);
  return GetMpfr<T>(power.get());
}

template long double LogCorrectlyRounded(long double);
template SoftExtended LogCorrectlyRounded(SoftExtended);
template bool TryFastLog(long double, long double&);
template bool TryFastLog(SoftExtended, SoftExtended&);
template void SinCosCorrectlyRounded(long double, long double&, long double&);
template void SinCosCorrectlyRounded(SoftExtended, SoftExtended&, SoftExtended&);
template long double PowerOfTenCorrectlyRounded(int);
template SoftExtended PowerOfTenCorrectlyRounded(int);

}  // namespace common
