#include "zmtool/TrigTables.h"

#include <cmath>
#include <cstdlib>
#include <vector>

// clang-format off
#include <cstdint>  // before mpfr.h, which then declares its uintmax_t calls
#include <mpfr.h>

using common::Extended;
using common::ExtendedFromDouble;
using common::ExtendedToReal6;
using common::GetReal6;
using common::GetSingle;
using common::InputFile;
using common::Magnitude;
using common::ReadAt;
using common::Real6;
using common::Real6ToExtended;
using common::kTrigEntries;
using common::kTrigLastMercatorEntry;
using mapdata::Real6OrderKey;
using mapdata::SingleOrderKey;
// clang-format on

namespace {

// Far more bits than any entry needs: the correct rounding to 40 bits is
// decided unless an entry lies within 2^-160 of a rounding boundary.
constexpr mpfr_prec_t kReferenceBits = 160;

// An MPFR number for the duration of a scope.
class ReferenceNumber {
 public:
  ReferenceNumber() { mpfr_init2(value_, kReferenceBits); }
  ~ReferenceNumber() { mpfr_clear(value_); }
  ReferenceNumber(const ReferenceNumber&) = delete;
  ReferenceNumber& operator=(const ReferenceNumber&) = delete;
  mpfr_ptr get() { return value_; }

 private:
  mpfr_t value_;
};

// The correct value of an entry: Ln(Tan(pi/4 + i pi/36000)) up to entry
// 8500 and i/100 above it, or Sin(i pi/18000).
void ComputeEntry(bool sine, int i, mpfr_ptr out) {
  const auto index = static_cast<unsigned long>(i);
  if (!sine && i > kTrigLastMercatorEntry) {
    mpfr_set_ui(out, index, MPFR_RNDN);
    mpfr_div_ui(out, out, 100, MPFR_RNDN);
    return;
  }
  ReferenceNumber pi;
  mpfr_const_pi(pi.get(), MPFR_RNDN);
  mpfr_mul_ui(out, pi.get(), index, MPFR_RNDN);
  if (sine) {
    mpfr_div_ui(out, out, 18000, MPFR_RNDN);
    mpfr_sin(out, out, MPFR_RNDN);
    return;
  }
  mpfr_div_ui(out, out, 36000, MPFR_RNDN);
  mpfr_div_ui(pi.get(), pi.get(), 4, MPFR_RNDN);
  mpfr_add(out, out, pi.get(), MPFR_RNDN);
  mpfr_tan(out, out, MPFR_RNDN);
  mpfr_log(out, out, MPFR_RNDN);
}

// The six-byte rounding, 40 bits with a tie away from zero, of the exact
// value; the 40-bit result, within the range of double, converts to double
// exactly.
Real6 ExactToReal6(mpfr_ptr exact) {
  mpfr_t rounded;
  mpfr_init2(rounded, 40);
  mpfr_round_nearest_away(mpfr_set, rounded, exact);
  Real6 out{};
  ExtendedToReal6(ExtendedFromDouble(mpfr_get_d(rounded, MPFR_RNDN)), out);
  mpfr_clear(rounded);
  return out;
}

void Compare(TableComparison& table, std::uint64_t entry, std::int64_t found_key,
             std::int64_t expected_key, Extended found, Extended expected) {
  ++table.entries;
  if (found_key == expected_key) return;
  ++table.differing;
  if (expected == Extended{}) {
    ++table.nonzero_at_zero;
    if (Magnitude(found) > Magnitude(table.largest_at_zero)) {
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
  ReferenceNumber exact;
  for (int table = 0; table < 2; ++table) {
    TableComparison& comparison = table == 0 ? result.ln_tan : result.sine;
    for (int i = 0; i < static_cast<int>(kTrigEntries); ++i) {
      const unsigned char* at = bytes.data() + (table * kTrigEntries + i) * element;
      ComputeEntry(table == 1, i, exact.get());
      if (singles) {
        const float found = GetSingle(at);
        const float expected = mpfr_get_flt(exact.get(), MPFR_RNDN);
        Compare(comparison, i, SingleOrderKey(found), SingleOrderKey(expected),
                ExtendedFromDouble(found), ExtendedFromDouble(expected));
      } else {
        const Real6 expected = ExactToReal6(exact.get());
        Compare(comparison, i, Real6OrderKey(at), Real6OrderKey(expected.data()),
                Real6ToExtended(GetReal6(at)), Real6ToExtended(expected));
      }
    }
  }
  return result;
}
