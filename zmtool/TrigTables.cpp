#include "zmtool/TrigTables.h"

#include <quadmath.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kLastMercatorEntry = 8500;

__float128 Pi() {
  static const __float128 pi = strtoflt128("3.14159265358979323846264338327950288419717", nullptr);
  return pi;
}

// The correct value of entry i in quad precision.
__float128 LnTanEntry(int i) {
  if (i > kLastMercatorEntry) return static_cast<__float128>(i) / 100;
  const __float128 x = Pi() / 4 + static_cast<__float128>(i) * Pi() / 36000;
  return logq(tanq(x));
}

__float128 SinEntry(int i) {
  return sinq(static_cast<__float128>(i) * Pi() / 18000);
}

// Quad to six bytes with the first dropped bit deciding. Going through
// extended first is exact but where the extended value sits exactly on a
// six-byte tie, which side the quad value lies on decides instead.
Real6 QuadToReal6(__float128 q) {
  const long double x = static_cast<long double>(q);
  Real6 out{};
  ExtendedToReal6(x, out);
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &x, sizeof x);
  std::uint64_t significand;
  std::memcpy(&significand, bytes, 8);
  const bool on_tie = (significand & 0xFFFFFF) == 0x800000;
  const bool below = fabsq(q) < fabsq(static_cast<__float128>(x));
  if (on_tie && below) {
    significand &= ~std::uint64_t{0xFFFFFF};
    std::memcpy(bytes, &significand, 8);
    long double truncated;
    std::memcpy(&truncated, bytes, sizeof truncated);
    ExtendedToReal6(truncated, out);
  }
  return out;
}

void Compare(TableComparison& table, std::uint64_t entry, std::int64_t found_key,
             std::int64_t expected_key, long double found, long double expected) {
  ++table.entries;
  if (found_key == expected_key) return;
  ++table.differing;
  if (expected == 0) {
    ++table.nonzero_at_zero;
    if (std::fabs(found) > std::fabs(table.largest_at_zero)) {
      table.largest_at_zero = found;
      table.largest_at_zero_entry = entry;
    }
    return;
  }
  const std::uint64_t units = static_cast<std::uint64_t>(std::llabs(found_key - expected_key));
  if (units > table.max_units) {
    table.max_units = units;
    table.max_units_entry = entry;
    table.max_units_found = found;
    table.max_units_expected = expected;
  }
}

}  // namespace

TrigComparison CompareTrigFile(const InputFile& file, FileKind kind) {
  TrigComparison result;
  const bool singles = kind == FileKind::kTrig3;
  const std::size_t element = singles ? 4 : 6;
  std::vector<unsigned char> bytes(2 * kTrigEntries * element);
  if (!ReadAt(file, 0, bytes.data(), bytes.size())) return result;
  result.read_ok = true;
  for (int table = 0; table < 2; ++table) {
    TableComparison& comparison = table == 0 ? result.ln_tan : result.sine;
    for (int i = 0; i < static_cast<int>(kTrigEntries); ++i) {
      const unsigned char* at = bytes.data() + (table * kTrigEntries + i) * element;
      const __float128 exact = table == 0 ? LnTanEntry(i) : SinEntry(i);
      if (singles) {
        const float found = GetSingle(at);
        const float expected = static_cast<float>(exact);
        Compare(comparison, i, SingleOrderKey(found), SingleOrderKey(expected), found, expected);
      } else {
        const Real6 expected = QuadToReal6(exact);
        Compare(comparison, i, Real6OrderKey(at), Real6OrderKey(expected.data()),
                Real6ToExtended(GetReal6(at)), Real6ToExtended(expected));
      }
    }
  }
  return result;
}
