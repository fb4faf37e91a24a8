#include "common/NumberSyntax.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// The extended values nearest to 10^(8 * 2^j), j = 0 .. 9. The last is
// needed when |k| is exactly 4096 as well as for the first scaling step.
// clang-format off
constexpr long double kPowersOfTen[] = {
    0xb.ebc2p+23L,               // 10^8
    0x8.e1bc9bf04p+50L,          // 10^16
    0x9.dc5ada82b70b59ep+103L,   // 10^32
    0xc.2781f49ffcfa6d5p+209L,   // 10^64
    0x9.3ba47c980e98cep+422L,    // 10^128
    0xa.a7eebfb9df9de8ep+847L,   // 10^256
    0xe.319a0aea60e91c7p+1697L,  // 10^512
    0xc.976758681750c17p+3398L,  // 10^1024
    0x9.e8b3b5dc53d5de5p+6800L,  // 10^2048
    0xc.46052028a20979bp+13603L, // 10^4096
};
constexpr long double kTenTo4096 = kPowersOfTen[9];
constexpr long double kSmallPowers[] = {1e0L, 1e1L, 1e2L, 1e3L, 1e4L, 1e5L, 1e6L, 1e7L};
// clang-format on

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
long double PowerOfTen(int magnitude) {
  long double p = kSmallPowers[magnitude % 8];
  int bits = magnitude / 8;
  for (int j = 0; bits != 0; ++j, bits >>= 1) {
    if (bits & 1) p *= kPowersOfTen[j];
  }
  return p;
}

ParsedReal RealFailure(int position) {
  return ParsedReal{0.0L, position};
}

// 10^0 .. 10^19, each exact in extended (5^19 < 2^64): the same values
// PowerOfTen builds from its tables for these exponents.
constexpr long double kExactPowers[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,
                                        1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
                                        1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L};
constexpr int kMaxExactDigits = 19;

// The common case of map data: blanks, a sign, at most 19 digits with an
// optional point, nothing else. The digits gathered in an integer are the
// mantissa the general loop builds (below 2^64 every step of it is exact),
// and the one scaling step divides by the same exact power, so the bits are
// the same. Anything else (an exponent, longer digit runs, errors) is left
// to the general loop.
bool ParseSimpleReal(std::string_view t, ParsedReal& out) {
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
  long double value = static_cast<long double>(digits);
  if (fraction_digits > 0) value /= kExactPowers[fraction_digits];
  out = ParsedReal{negative ? -value : value, 0};
  return true;
}

}  // namespace

ParsedReal ParseReal(std::string_view t) {
  ParsedReal simple;
  if (ParseSimpleReal(t, simple)) return simple;
  const std::size_t n = t.size();
  std::size_t i = 0;
  while (i < n && t[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (t[i] == '+' || t[i] == '-')) {
    negative = t[i] == '-';
    ++i;
  }
  long double mantissa = 0;
  int fraction_digits = 0;
  bool seen = false;
  for (; i < n && IsDigit(t[i]); ++i, seen = true) {
    mantissa = mantissa * 10 + static_cast<long double>(t[i] - '0');
  }
  if (i < n && t[i] == '.') {
    seen = true;
    for (++i; i < n && IsDigit(t[i]); ++i, ++fraction_digits) {
      mantissa = mantissa * 10 + static_cast<long double>(t[i] - '0');
    }
  }
  if (!seen) return RealFailure(static_cast<int>(i) + 1);
  std::int32_t exponent = 0;
  if (i < n && (t[i] == 'E' || t[i] == 'e')) {
    ++i;
    const int error = ReadIntegerBody(t, i, exponent);
    if (error != 0) return RealFailure(error);
    if (exponent < -kMaxExponent || exponent > kMaxExponent) {
      return RealFailure(static_cast<int>(i) + 1);
    }
  }
  if (i < n) return RealFailure(static_cast<int>(i) + 1);

  int k = exponent - fraction_digits;
  long double value = mantissa;
  if (k > 4096) {
    value *= kTenTo4096;
    k -= 4096;
  } else if (k < -4096) {
    value /= kTenTo4096;
    k += 4096;
  }
  const long double power = PowerOfTen(k < 0 ? -k : k);
  value = k >= 0 ? value * power : value / power;
  if (!std::isfinite(value)) return RealFailure(static_cast<int>(n));
  return ParsedReal{negative ? -value : value, 0};
}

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
// unit in the last place is 1: the addition rounds to an integer, a tie to the
// even one, in the nearest mode the tools run in. Many times faster than
// nearbyintl; beyond 2^62 a value is held at the range ends anyway.
std::int32_t RoundToInt(long double x) {
  constexpr long double kRoundingShift = 0x3p62L;
  if (!(x > -0x1p62L && x < 0x1p62L)) return ClampToInt32(x);
  return ClampToInt32((x + kRoundingShift) - kRoundingShift);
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

}  // namespace

std::string FormatReal(long double value, int width, int decimals) {
  if (decimals < 0) decimals = 0;
  std::string text;
  if (std::isnan(value)) {
    text = "NAN";
  } else if (std::isinf(value)) {
    text = value < 0 ? "-INF" : "INF";
  } else {
    const bool negative = value < 0;
    const DecimalForm form = ToDecimal(std::fabs(value));
    text = form.exponent >= 36 ? ExponentForm(form, negative) : FixedForm(form, negative, decimals);
  }
  if (width > static_cast<int>(text.size())) text.insert(0, width - text.size(), ' ');
  return text;
}
