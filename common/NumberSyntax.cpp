#include "common/NumberSyntax.h"

#include <mpfr.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "common/StorageRounding.h"

namespace common {

namespace {

// The extended values nearest to 10^(8 * 2^j), j = 0 .. 9, as significand
// and power of two. The last is needed when |k| is exactly 4096 as well as
// for the first scaling step.
template <class T>
constexpr T kPowersOfTen[10] = {
    ExtendedConstant<T>(0xBEBC200000000000, -37),    // 10^8
    ExtendedConstant<T>(0x8E1BC9BF04000000, -10),    // 10^16
    ExtendedConstant<T>(0x9DC5ADA82B70B59E, 43),     // 10^32
    ExtendedConstant<T>(0xC2781F49FFCFA6D5, 149),    // 10^64
    ExtendedConstant<T>(0x93BA47C980E98CE0, 362),    // 10^128
    ExtendedConstant<T>(0xAA7EEBFB9DF9DE8E, 787),    // 10^256
    ExtendedConstant<T>(0xE319A0AEA60E91C7, 1637),   // 10^512
    ExtendedConstant<T>(0xC976758681750C17, 3338),   // 10^1024
    ExtendedConstant<T>(0x9E8B3B5DC53D5DE5, 6740),   // 10^2048
    ExtendedConstant<T>(0xC46052028A20979B, 13543),  // 10^4096
};
template <class T>
constexpr T kTenTo4096 = kPowersOfTen<T>[9];

// 10^0 .. 10^19, each exact in extended (5^19 < 2^64): the same values
// PowerOfTen builds from its tables for these exponents.
constexpr std::uint64_t kExactPowers[] = {1,
                                          10,
                                          100,
                                          1000,
                                          10000,
                                          100000,
                                          1000000,
                                          10000000,
                                          100000000,
                                          1000000000,
                                          10000000000,
                                          100000000000,
                                          1000000000000,
                                          10000000000000,
                                          100000000000000,
                                          1000000000000000,
                                          10000000000000000,
                                          100000000000000000,
                                          1000000000000000000,
                                          10000000000000000000u};
constexpr int kMaxExactDigits = 19;

template <class T>
constexpr T ExactPowerOfTen(int exponent) {
  return ExtendedConstant<T>(kExactPowers[exponent], 0);
}

constexpr int kMaxExponent = 4998;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads an optional sign and then "$" with hexadecimal digits or decimal
// digits, starting at `i`; stops at the first character that is not a digit
// of the kind being read. Returns the error position, 0 on success.
int ReadIntegerBody(std::string_view t, std::size_t& i, std::int32_t& value) {
  const std::size_t n = t.size();
  bool negative = false;
  if (i < n && (t[i] == '+' || t[i] == '-')) {
    negative = t[i] == '-';
    ++i;
  }
  if (i >= n) return static_cast<int>(n) + 1;
  std::uint32_t magnitude = 0;
  if (t[i] == '$') {
    ++i;
    if (i >= n) return static_cast<int>(n) + 1;
    const std::size_t first = i;
    for (; i < n && HexValue(t[i]) >= 0; ++i) {
      if (magnitude >> 28) return static_cast<int>(i) + 1;  // a set bit would be pushed out
      magnitude = (magnitude << 4) | static_cast<std::uint32_t>(HexValue(t[i]));
    }
    if (i == first) return static_cast<int>(i) + 1;
  } else {
    const std::size_t first = i;
    for (; i < n && IsDigit(t[i]); ++i) {
      const std::uint64_t next = std::uint64_t{magnitude} * 10 + static_cast<unsigned>(t[i] - '0');
      if (next > 2147483647u) return static_cast<int>(i) + 1;
      magnitude = static_cast<std::uint32_t>(next);
    }
    if (i == first) return static_cast<int>(i) + 1;
  }
  if (negative) magnitude = 0u - magnitude;
  value = static_cast<std::int32_t>(magnitude);  // $80000000 and above are negative
  return 0;
}

// 10^|k| for |k| below 8192: the exact 10^(|k| mod 8), then one rounded
// multiplication per set bit of |k| div 8, lowest first.
template <class T>
T PowerOfTen(int magnitude) {
  T p = ExactPowerOfTen<T>(magnitude % 8);
  int bits = magnitude / 8;
  for (int j = 0; bits != 0; ++j, bits >>= 1) {
    if (bits & 1) p *= kPowersOfTen<T>[j];
  }
  return p;
}

template <class T>
ParsedRealOf<T> RealFailure(int position) {
  return ParsedRealOf<T>{ExtendedFromInt64<T>(0), position};
}

// The common case of map data: blanks, a sign, at most 19 digits with an
// optional point, nothing else. The digits gathered in an integer are the
// mantissa the general loop builds (below 2^64 every step of it is exact),
// and the one scaling step divides by the same exact power, so the bits are
// the same. Anything else (an exponent, longer digit runs, errors) is left
// to the general loop.
template <class T>
bool ParseSimpleReal(std::string_view t, ParsedRealOf<T>& out) {
  const std::size_t n = t.size();
  std::size_t i = 0;
  while (i < n && t[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (t[i] == '+' || t[i] == '-')) {
    negative = t[i] == '-';
    ++i;
  }
  std::uint64_t digits = 0;
  int count = 0;
  for (; i < n && IsDigit(t[i]); ++i, ++count)
    digits = digits * 10 + static_cast<unsigned>(t[i] - '0');
  int fraction_digits = 0;
  if (i < n && t[i] == '.') {
    for (++i; i < n && IsDigit(t[i]); ++i, ++fraction_digits) {
      digits = digits * 10 + static_cast<unsigned>(t[i] - '0');
    }
  }
  count += fraction_digits;
  if (i != n || count == 0 || count > kMaxExactDigits) return false;
  T value = ExtendedConstant<T>(digits, 0);  // exact: below 10^19 < 2^64
  if (fraction_digits > 0) value /= ExactPowerOfTen<T>(fraction_digits);
  out = ParsedRealOf<T>{negative ? -value : value, 0};
  return true;
}

}  // namespace

template <class T>
ParsedRealOf<T> ParseReal(std::string_view t) {
  ParsedRealOf<T> simple;
  if (ParseSimpleReal(t, simple)) return simple;
  const std::size_t n = t.size();
  std::size_t i = 0;
  while (i < n && t[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (t[i] == '+' || t[i] == '-')) {
    negative = t[i] == '-';
    ++i;
  }
  const T ten = ExtendedConstant<T>(10, 0);
  T mantissa = ExtendedFromInt64<T>(0);
  int fraction_digits = 0;
  bool seen = false;
  for (; i < n && IsDigit(t[i]); ++i, seen = true) {
    mantissa = mantissa * ten + ExtendedFromInt64<T>(t[i] - '0');
  }
  if (i < n && t[i] == '.') {
    seen = true;
    for (++i; i < n && IsDigit(t[i]); ++i, ++fraction_digits) {
      mantissa = mantissa * ten + ExtendedFromInt64<T>(t[i] - '0');
    }
  }
  if (!seen) return RealFailure<T>(static_cast<int>(i) + 1);
  std::int32_t exponent = 0;
  if (i < n && (t[i] == 'E' || t[i] == 'e')) {
    ++i;
    const int error = ReadIntegerBody(t, i, exponent);
    if (error != 0) return RealFailure<T>(error);
    if (exponent < -kMaxExponent || exponent > kMaxExponent) {
      return RealFailure<T>(static_cast<int>(i) + 1);
    }
  }
  if (i < n) return RealFailure<T>(static_cast<int>(i) + 1);

  int k = exponent - fraction_digits;
  T value = mantissa;
  if (k > 4096) {
    value *= kTenTo4096<T>;
    k -= 4096;
  } else if (k < -4096) {
    value /= kTenTo4096<T>;
    k += 4096;
  }
  const T power = PowerOfTen<T>(k < 0 ? -k : k);
  value = k >= 0 ? value * power : value / power;
  if (!IsFinite(value)) return RealFailure<T>(static_cast<int>(n));
  return ParsedRealOf<T>{negative ? -value : value, 0};
}

template ParsedRealOf<long double> ParseReal(std::string_view);
template ParsedRealOf<SoftExtended> ParseReal(std::string_view);

ParsedInt ParseInt(std::string_view t) {
  const std::size_t n = t.size();
  std::size_t i = 0;
  while (i < n && t[i] == ' ') ++i;
  if (i >= n) return ParsedInt{0, static_cast<int>(n) + 1};
  std::int32_t value = 0;
  const int error = ReadIntegerBody(t, i, value);
  if (error != 0) return ParsedInt{0, error};
  if (i < n) return ParsedInt{0, static_cast<int>(i) + 1};
  return ParsedInt{value, 0};
}

namespace {

std::int32_t ClampToInt32(long double r) {
  if (std::isnan(r)) return 0;
  if (r >= 2147483647.0L) return std::numeric_limits<std::int32_t>::max();
  if (r <= -2147483648.0L) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

}  // namespace

// Adding and taking away 1.5 * 2^63 leaves the sum in [2^63, 2^64), where the
// unit in the last place is 1: the x87 addition rounds to an integer, a tie
// to the even one, in the nearest mode the tools run in. Many times faster
// than nearbyintl; beyond 2^62 a value is held at the range ends anyway. It
// needs the 64-bit significand, so it is for the x87's own long double only.
std::int32_t RoundToInt(long double x) {
  constexpr long double kRoundingShift = 0x3p62L;
  if (!(x > -0x1p62L && x < 0x1p62L)) return ClampToInt32(x);
  return ClampToInt32((x + kRoundingShift) - kRoundingShift);
}

// The software type is rounded from its fields: the same integer, and
// cheaper than two software additions.
std::int32_t RoundToInt(SoftExtended x) {
  return RoundToZm0Integer(x);
}

std::string FormatInt(std::int64_t value, int width) {
  char digits[24];
  int length = 0;
  std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  do {
    digits[length++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  std::string text;
  if (value < 0) text += '-';
  while (length > 0) text += digits[--length];
  if (width > static_cast<int>(text.size())) text.insert(0, width - text.size(), ' ');
  return text;
}

namespace {

constexpr int kSignificantDigits = 18;

struct DecimalForm {
  char digits[kSignificantDigits];  // '0' to '9'
  int exponent;                     // power of ten of the first digit
};

// The magnitude to 18 significant digits, rounded to nearest (ties to even)
// by the C library, which converts binary values exactly.
DecimalForm ToDecimal(long double magnitude) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17Le", magnitude);
  DecimalForm form{};
  form.digits[0] = text[0];
  for (int i = 1; i < kSignificantDigits; ++i) form.digits[i] = text[i + 1];  // skip the point
  form.exponent = std::atoi(text + kSignificantDigits + 2);                   // after "e"
  return form;
}

// The same digits for the software type, by MPFR: the value is set exactly
// (64 bits) and converted with correct rounding to nearest, a tie to even.
DecimalForm ToDecimal(SoftExtended magnitude) {
  DecimalForm form{};
  const ExtendedBits bits = BitsOf(magnitude);
  if (bits.significand == 0) {
    for (char& digit : form.digits) digit = '0';
    return form;
  }
  const int scale = (bits.biased_exponent == 0 ? 1 : bits.biased_exponent) - kExtendedBias - 63;
  mpfr_t value;
  mpfr_init2(value, 64);
  mpfr_set_uj_2exp(value, bits.significand, scale, MPFR_RNDN);
  char text[kSignificantDigits + 2];
  mpfr_exp_t exponent = 0;
  mpfr_get_str(text, &exponent, 10, kSignificantDigits, value, MPFR_RNDN);
  mpfr_clear(value);
  for (int i = 0; i < kSignificantDigits; ++i) form.digits[i] = text[i];
  form.exponent = static_cast<int>(exponent) - 1;  // MPFR's digits are 0.ddd * 10^exponent
  return form;
}

std::string ExponentForm(const DecimalForm& form, bool negative) {
  std::string text(1, negative ? '-' : ' ');
  text += form.digits[0];
  text += '.';
  text.append(form.digits + 1, kSignificantDigits - 1);
  char exponent[16];
  std::snprintf(exponent, sizeof exponent, "E%c%04d", form.exponent < 0 ? '-' : '+',
                std::abs(form.exponent));
  return text + exponent;
}

std::string FixedForm(DecimalForm form, bool negative, int decimals) {
  int kept = form.exponent + decimals + 1;
  std::string digits;  // the kept digits; positions beyond them are zeros
  if (kept >= kSignificantDigits) {
    digits.assign(form.digits, kSignificantDigits);
  } else if (kept >= 0) {
    digits.assign(form.digits, static_cast<std::size_t>(kept));
    if (form.digits[kept] >= '5') {  // half away from zero on the 18-digit form
      int i = kept - 1;
      while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') digits[i--] = '0';
      if (i >= 0) {
        ++digits[static_cast<std::size_t>(i)];
      } else {
        digits.assign(1, '1');
        ++form.exponent;
      }
    }
  } else {
    form.exponent = -1;  // nothing remains: the value shows as zero
  }
  auto digit_at = [&](int index) {
    return index >= 0 && index < static_cast<int>(digits.size())
               ? digits[static_cast<std::size_t>(index)]
               : '0';
  };
  std::string text = negative ? "-" : "";
  if (form.exponent < 0) {
    text += '0';
  } else {
    for (int i = 0; i <= form.exponent; ++i) text += digit_at(i);
  }
  if (decimals > 0) {
    text += '.';
    // Digit index of the first decimal: negative when e calls for leading zeros.
    for (int i = 0; i < decimals; ++i) text += digit_at(form.exponent + 1 + i);
  }
  return text;
}

template <class T>
std::string FormatRealIn(T value, int width, int decimals) {
  if (decimals < 0) decimals = 0;
  std::string text;
  const T zero = ExtendedFromInt64<T>(0);
  if (IsNan(value)) {
    text = "NAN";
  } else if (!IsFinite(value)) {
    text = value < zero ? "-INF" : "INF";
  } else {
    const bool negative = value < zero;
    const DecimalForm form = ToDecimal(Magnitude(value));
    text = form.exponent >= 36 ? ExponentForm(form, negative) : FixedForm(form, negative, decimals);
  }
  if (width > static_cast<int>(text.size())) text.insert(0, width - text.size(), ' ');
  return text;
}

}  // namespace

std::string FormatReal(long double value, int width, int decimals) {
  return FormatRealIn(value, width, decimals);
}

std::string FormatReal(SoftExtended value, int width, int decimals) {
  return FormatRealIn(value, width, decimals);
}

}  // namespace common
