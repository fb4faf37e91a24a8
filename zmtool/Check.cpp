// zmtool check: is a map file sound? One line per finding.

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "mapdata/DoubleKernels.h"
#include "mapdata/MapInput.h"
#include "mapdata/PointDerivation.h"
#include "mapdata/RecordEncoding.h"
#include "zmtool/DecimalText.h"
#include "zmtool/ListCheck.h"
#include "zmtool/MapReading.h"
#include "zmtool/RawText.h"
#include "zmtool/Subcommands.h"
#include "zmtool/Tool.h"
#include "zmtool/TrigTables.h"

using common::CloseInputFile;
using common::CommandArgument;
using common::ExtendedFromDouble;
using common::ExtendedToDouble;
using common::ExtendedToReal6;
using common::GetReal6;
using common::GetU32Le;
using common::InputFile;
using common::kExitFailed;
using common::kExitOk;
using common::NextArgument;
using common::OptionWalk;
using common::Real6;
using common::Real6ToExtended;
using mapdata::HeaderRecords;
using mapdata::kDerivedSlots;
using mapdata::KeyedReal6Box;
using mapdata::KeyReal6;
using mapdata::kKeyedReal6BoxStart;
using mapdata::kLatitudeSlot;
using mapdata::kLongitudeSlot;
using mapdata::kMaxLatSlot;
using mapdata::kMaxLonSlot;
using mapdata::kMercatorSlot;
using mapdata::kMinLatSlot;
using mapdata::kMinLonSlot;
using mapdata::kReal6PiOver180;
using mapdata::kReal6PiQuarter;
using mapdata::kSpareSlot;
using mapdata::kSpareSlots;
using mapdata::kZm0FieldBoxStart;
using mapdata::kZm0PolylineMark;
using mapdata::kZm0RecordSize;
using mapdata::kZm2RecordSize;
using mapdata::kZm3BoxStart;
using mapdata::kZm3RecordSize;
using mapdata::MakeZm2PointRecord;
using mapdata::MakeZm3PointRecord;
using mapdata::MapFaultKind;
using mapdata::MapForm;
using mapdata::MapHeader;
using mapdata::MapInput;
using mapdata::QuickLog;
using mapdata::QuickLogArray;
using mapdata::QuickSinCos;
using mapdata::QuickSinCosArray;
using mapdata::ReadMapBlock;
using mapdata::ReadNextZm0Latitude;
using mapdata::Real6OrderKey;
using mapdata::Real6ToDouble;
using mapdata::RecordFlag;
using mapdata::RecordSize;
using mapdata::SingleOrderKey;
using mapdata::StartMapInput;
using mapdata::StoredReal6;
using mapdata::TakeIntoBox;
using mapdata::Zm0FieldBox;
using mapdata::Zm0Latitude;
using mapdata::Zm0LatitudeField;
using mapdata::Zm0LongitudeField;
using mapdata::Zm2Slot;
using mapdata::Zm2SlotAt;
using mapdata::Zm3Box;
using mapdata::Zm3Slot;
using mapdata::Zm3SlotAt;

namespace {

constexpr const char* kCheckHelp =
    "Usage: zmtool check [--exact] [--form /3|/2|/0] FILE...\n"
    "Checks map files (ZM3, ZM2, ZM0) and writes one line per finding: file,\n"
    "record, field, the value found and the value expected.\n"
    "Sound means: the size is a whole number of records with at least one point;\n"
    "the header holds the bounding box of the points as the converter computes it;\n"
    "pen flags are 0 or 1 and the first point starts a polyline; the derived\n"
    "values (Mercator ordinate, unit vector) agree with the stored latitude and\n"
    "longitude within the precision of the form.\n"
    "Raw map text (*.ZM1, or text that is none of those) is read as gridprep\n"
    "reads it, with one line per line of the file that gridprep misreads or\n"
    "cannot convert, telling the line number and what gridprep makes of it: a\n"
    "blank before the number (a polyline break), tabs or commas between the\n"
    "numbers, a byte-order mark, '>' or '#' lines, tokens that are no numbers\n"
    "(stored as 0), a second break line in a row (a point at 0,0), a latitude\n"
    "beyond -90..90 with the longitude within (swapped columns), and points that\n"
    "stop gridprep with a range error. Text that looks like GMT or CSV text\n"
    "gets one hint to read it with zmtool import.\n"
    "A list file (*.LST) is read as gridprep's batch reads it: each raw file it\n"
    "names is checked as raw text, and a line that stops the batch (an empty\n"
    "line, a file that cannot be opened) or is passed over (a name beginning\n"
    "with END) is named. A table file (TRIG2.BIN, TRIG3.BIN) is read whole and\n"
    "named; zmtool info compares its entries. FILE - is standard input.\n"
    "  --exact  derived values must be the very bytes the converter writes\n"
    "  --form F raw text: the range errors of gridprep's form F only (/3, /2 or\n"
    "           /0; repeat for more); without it every form's, each named\n"
    "Exit code 0 when every file is sound, 1 when any is not.\n";

// Indexed by k, the offset of a derived slot from kMercatorSlot: 0 is the ordinate and 1 to 3 are
// the unit vector's x, y and z. The same index is used by Expected, FormulaBatch and the findings.
const char* const kDerivedNames[4] = {"mercator", "x", "y", "z"};

// Per-file state passed through every check. name prefixes each finding line, and exact selects
// byte comparison with the converter's record over the formula tolerance. findings counts Report
// calls and decides whether CheckFile calls the file sound.
struct Checker {
  std::string name;
  bool exact = false;
  std::uint64_t findings = 0;
};

// Counts the finding and writes it to stdout at once as "name: where: field: found X, expected Y
// (note)". An empty where drops its separator, as for whole-file findings such as size or read.
void Report(Checker& c, const std::string& where, const std::string& field,
            const std::string& found, const std::string& expected, const std::string& note = "") {
  ++c.findings;
  std::string line = c.name + ": " + where + (where.empty() ? "" : ": ") + field + ": found " +
                     found + ", expected " + expected;
  if (!note.empty()) line += " (" + note + ")";
  line += '\n';
  PutText(stdout, line);
}

std::string RecordLabel(std::uint64_t record) {
  return "record " + std::to_string(record);
}

// For example, 1 gives "1 unit in the last place" and 3 gives "3 units in the last place".
std::string UnitsNote(std::uint64_t units) {
  return std::to_string(units) + (units == 1 ? " unit" : " units") + " in the last place";
}

// Spacing of the stored form at a value: 2^-23 or 2^-39 times its power of
// two; at zero, or below the form's normal range, that of its smallest
// normal value. Worked out on the bits: this runs four times a record.
double Spacing(double value, int fraction_bits, int min_exponent) {
  // Works on the double's bits: the exponent field less the bias of 1023 gives the value's power
  // of two. A result of 2^(exponent - fraction_bits) is then built with a zero mantissa. For
  // example, 1.5 has exponent 0, so with 23 fraction bits the spacing is 2^-23. Subnormal doubles
  // and zero read as exponent -1023 and are raised to min_exponent.
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  int exponent = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
  if (exponent < min_exponent) exponent = min_exponent;
  // Capping at 1023 keeps the biased result at most 2023 with single precision, below the 2047
  // that marks infinity and NaN.
  if (exponent > 1023) exponent = 1023;  // NaN and infinities: the comparison fails anyway
  return std::bit_cast<double>(static_cast<std::uint64_t>(exponent - fraction_bits + 1023) << 52);
}

// The two inputs of Spacing for a stored form. Single floats are used for ZM3 records and six-byte
// reals for ZM2 records.
struct FormPrecision {
  int fraction_bits;
  int min_exponent;
};
constexpr FormPrecision kSinglePrecision = {23, -126};
constexpr FormPrecision kReal6Precision = {39, -128};

// The angles are taken with the converter's own six-byte pi/180 and pi/4,
// not finer ones: at a longitude of 10^12 degrees the two pi/180 part by a
// good fraction of a radian. Both constants have exact double forms.
const double kDegree = ExtendedToDouble(kReal6PiOver180);
// Used only as the base of t = pi/4 + phi/2 in the ordinate's allowance. The ordinate's value
// itself is taken without a tangent.
const double kPiQuarter = ExtendedToDouble(kReal6PiQuarter);

// The converter rounds each angle to six bytes, an error that grows with the
// angle (e_phi, e_lambda below). Once that error is large, the first-order
// allowances vanish where a derivative does (x at longitude 0), so the
// second-order term is added: no second derivative of a unit-vector
// component exceeds 1.
double SecondOrder(double angle_error) {
  // Half the square of the angle error bounds the second-order Taylor term, since no second
  // derivative here exceeds 1. For example, an error of 1e-3 radians adds 5e-7.
  return angle_error * angle_error / 2;
}

// The derived values by the plain formulas in double, with how far the
// converter's own roundings may take them: t = pi/4 + lat/2 is rounded to
// the stored form before its tangent is taken, the radians and the cosine
// of the latitude pass through six-byte reals, and the constants are
// six-byte values. Near the poles the ordinate hangs on t alone, so its
// allowance grows as 1/cos(lat).
struct Expected {
  // Indexed as kDerivedNames. value[0] has meaning only when mercator_defined is true.
  double value[4];
  double allowance[4];  // beyond one unit in the last place
  // False at or beyond the poles, where the cosine is not positive, or for NaN, since both
  // comparisons fail for NaN. CompareWithFormula then skips the ordinate.
  bool mercator_defined;
};

// The scalar twin of FlagRange's loops. It is rerun only for records the batch flagged, to give
// the expected value and the units. Both must compute the same values and allowances, or a flagged
// record yields no finding.
Expected ByFormula(double latitude, double longitude, const FormPrecision& precision) {
  const double phi = latitude * kDegree;
  const double lambda = longitude * kDegree;
  double sp, cp, sl, cl;
  QuickSinCos(phi, sp, cp);
  QuickSinCos(lambda, sl, cl);
  // One six-byte rounding of an angle, taken as 2^-38 of its size. For example, phi = 1 radian
  // gives about 3.6e-12.
  const double e_phi = std::fabs(phi) * 0x1p-38;
  const double e_lambda = std::fabs(lambda) * 0x1p-38;
  const double e_cos = std::fabs(cp) * 0x1p-39;
  Expected e{};
  // A point on the unit sphere: x = cos phi cos lambda, y = cos phi sin lambda, z = sin phi.
  e.value[1] = cp * cl;
  e.value[2] = cp * sl;
  e.value[3] = sp;
  // First-order propagation for x. The term |sin phi cos lambda| is scaled by e_phi and |cos phi
  // sin lambda| by e_lambda. The six-byte rounding of cos phi is scaled by |cos lambda|. The
  // second-order term is added, along with a 1e-15 floor for the double arithmetic.
  e.allowance[1] = std::fabs(sp * cl) * e_phi + std::fabs(cp * sl) * e_lambda +
                   std::fabs(cl) * e_cos + SecondOrder(e_phi + e_lambda) + 1e-15;
  e.allowance[2] = std::fabs(sp * sl) * e_phi + std::fabs(cp * cl) * e_lambda +
                   std::fabs(sl) * e_cos + SecondOrder(e_phi + e_lambda) + 1e-15;
  // z = sin phi depends on the latitude alone, so only its derivative cos phi and e_phi enter.
  e.allowance[3] = std::fabs(cp) * e_phi + SecondOrder(e_phi) + 1e-15;
  e.mercator_defined = cp > 0 && std::fabs(latitude) < 90;
  if (e.mercator_defined) {
    // ln(tan(pi/4 + phi/2)) = ln((1 + sin phi) / cos phi) = ln(cos phi /
    // (1 - sin phi)), taken from the side without cancellation.
    e.value[0] = QuickLog(sp >= 0 ? (1 + sp) / cp : cp / (1 - sp));
    // The derivative of ln tan t with respect to t is 2 / cos phi, so the uncertainty dt in t
    // becomes dt * 2 / cp in the ordinate. At latitude 60 in single precision, t is about 1.309
    // and its spacing is 2^-23, about 1.19e-7. cp is 0.5, so the allowance is near 4.8e-7.
    const double t = kPiQuarter + phi / 2;
    const double t_step = Spacing(t, precision.fraction_bits, precision.min_exponent);
    // Besides the spacing of t in the stored form, fixed slack is added for the six-byte
    // constants, plus a term growing with the latitude.
    const double dt = t_step + 4e-13 + std::fabs(latitude) * 2e-15;
    e.allowance[0] = dt * 2 / cp + 1e-15 * (1 + std::fabs(e.value[0]));
  }
  return e;
}

// Compares one stored derived value with the formula; the texts are made
// only for a finding.
template <class FoundText>
void CompareWithFormula(Checker& c, std::uint64_t record, int k, double found, const Expected& e,
                        const FormPrecision& precision, FoundText found_text,
                        std::string (*text_of)(double)) {
  // Where the ordinate is undefined there is no expected value, so nothing is said about what is
  // stored in that slot.
  if (k == 0 && !e.mercator_defined) return;
  const double expected = e.value[k];
  const double step = Spacing(expected, precision.fraction_bits, precision.min_exponent);
  const double difference = std::fabs(found - expected);
  // The tolerance is one spacing of the stored form at the expected value plus the propagated
  // allowance. A NaN found value makes difference NaN, fails this test and is reported.
  if (difference <= step + e.allowance[k]) return;
  // Units are rounded to the nearest whole number: a difference of 2.6 spacings reports 3. A
  // non-finite difference gives -1, which selects the "not a number" note.
  const double units = std::isfinite(difference) ? std::floor(difference / step + 0.5) : -1;
  Report(c, RecordLabel(record), kDerivedNames[k], found_text(), text_of(expected),
         units < 0 ? "not a number" : UnitsNote(static_cast<std::uint64_t>(units)));
}

// The formula check of one block of records in a few tight loops over
// arrays: most records pass, and one record after another through the
// scalar routine above would leave the processor waiting on each
// polynomial in turn. Records flagged here go through ByFormula again for
// their findings.
struct FormulaBatch {
  // The number of records added since Start. The vectors' size is the capacity, and it only grows,
  // so a batch reused across blocks allocates only for a larger block than any before.
  std::size_t n = 0;
  std::vector<double> lat, lon, phi, lambda, sp, cp, sl, cl, quotient, mercator;
  // found[k] holds each record's stored derived value k, read as a double.
  std::vector<double> found[4];
  // Bit k stands for kDerivedNames[k]. Zero means the record passed every comparison.
  std::vector<unsigned char> flagged;

  // Must precede each block's Add calls. It resets n but keeps old contents, which FlagRange
  // overwrites for every index below n.
  void Start(std::size_t capacity) {
    n = 0;
    // lat's size stands for all fifteen vectors, which are only ever resized together.
    if (lat.size() >= capacity) return;
    for (std::vector<double>* v : {&lat, &lon, &phi, &lambda, &sp, &cp, &sl, &cl, &quotient,
                                   &mercator, &found[0], &found[1], &found[2], &found[3]}) {
      v->resize(capacity);
    }
    flagged.resize(capacity);
  }
  // Writes by index with operator[], so at most the capacity given to Start may be added.
  void Add(double latitude, double longitude, const double values[4]) {
    lat[n] = latitude;
    lon[n] = longitude;
    for (int k = 0; k < 4; ++k) found[k][n] = values[k];
    ++n;
  }
};

// Touches only the indices in [begin, end). Two threads can therefore each take half of one batch
// without sharing an element. Sets bit k of flagged[i] for each derived value that falls outside
// its tolerance.
void FlagRange(FormulaBatch& b, std::size_t begin, std::size_t end,
               const FormPrecision& precision) {
  const std::size_t n = end - begin;
  for (std::size_t i = begin; i < end; ++i) {
    b.phi[i] = b.lat[i] * kDegree;
    b.lambda[i] = b.lon[i] * kDegree;
  }
  QuickSinCosArray(b.phi.data() + begin, b.sp.data() + begin, b.cp.data() + begin, n);
  QuickSinCosArray(b.lambda.data() + begin, b.sl.data() + begin, b.cl.data() + begin, n);
  for (std::size_t i = begin; i < end; ++i) {
    // Angles of magnitude 2^19 radians or more, and NaN (which fails the test), get their sine and
    // cosine from the scalar QuickSinCos. This is the routine ByFormula uses, so the rescan sees
    // the same values.
    if (!(std::fabs(b.phi[i]) < 0x1p19)) QuickSinCos(b.phi[i], b.sp[i], b.cp[i]);
    if (!(std::fabs(b.lambda[i]) < 0x1p19)) QuickSinCos(b.lambda[i], b.sl[i], b.cl[i]);
  }
  for (std::size_t i = begin; i < end; ++i) {
    // The same cancellation-free quotient as in ByFormula, formed for every record. Outside
    // [2^-1000, 2^1000] the quotient is replaced before the logarithm; this covers a pole, a
    // non-positive cosine and NaN.
    const double q = b.sp[i] >= 0 ? (1 + b.sp[i]) / b.cp[i] : b.cp[i] / (1 - b.sp[i]);
    // Where the ordinate is undefined any finite stand-in will do.
    b.quotient[i] = q > 0x1p-1000 && q < 0x1p1000 ? q : 1;
  }
  QuickLogArray(b.quotient.data() + begin, b.mercator.data() + begin, n);
  for (std::size_t i = begin; i < end; ++i) {
    const double sp = b.sp[i], cp = b.cp[i], sl = b.sl[i], cl = b.cl[i];
    const double e_phi = std::fabs(b.phi[i]) * 0x1p-38;
    const double e_lambda = std::fabs(b.lambda[i]) * 0x1p-38;
    const double e_cos = std::fabs(cp) * 0x1p-39;
    const double value[4] = {b.mercator[i], cp * cl, cp * sl, sp};
    const double t = kPiQuarter + b.phi[i] / 2;
    const double dt = Spacing(t, precision.fraction_bits, precision.min_exponent) + 4e-13 +
                      std::fabs(b.lat[i]) * 2e-15;
    // The same four allowances that ByFormula forms. The ordinate's allowance is computed even
    // where the ordinate is undefined, and then ignored through mercator_defined.
    const double allowance[4] = {dt * 2 / cp + 1e-15 * (1 + std::fabs(value[0])),
                                 std::fabs(sp * cl) * e_phi + std::fabs(cp * sl) * e_lambda +
                                     std::fabs(cl) * e_cos + SecondOrder(e_phi + e_lambda) + 1e-15,
                                 std::fabs(sp * sl) * e_phi + std::fabs(cp * cl) * e_lambda +
                                     std::fabs(sl) * e_cos + SecondOrder(e_phi + e_lambda) + 1e-15,
                                 std::fabs(cp) * e_phi + SecondOrder(e_phi) + 1e-15};
    const bool mercator_defined = cp > 0 && std::fabs(b.lat[i]) < 90;
    unsigned char flags = 0;
    for (int k = 0; k < 4; ++k) {
      const double step = Spacing(value[k], precision.fraction_bits, precision.min_exponent);
      // Written as !(difference <= bound), so a NaN difference counts as off, as it does in
      // CompareWithFormula.
      const bool off = !(std::fabs(b.found[k][i] - value[k]) <= step + allowance[k]);
      // For example, a record whose y alone strays gets flags 4. The ordinate's bit, value 1, is
      // never set where the ordinate is undefined.
      flags |= static_cast<unsigned char>((off && (k != 0 || mercator_defined)) ? 1 << k : 0);
    }
    b.flagged[i] = flags;
  }
}

// The formulas are nearly all of check's work and each record stands
// alone, so a large block is shared with a second thread.
constexpr std::size_t kCheckBlockBytes = 256 * 1024;
// Blocks with fewer records than this are flagged on the calling thread alone.
constexpr std::size_t kRecordsWorthAThread = 4096;

// Splits the block at n/2: the helper thread takes [half, n) and the caller [0, half). For
// example, 5000 records split 2500 and 2500. The join before returning makes every flag visible to
// the caller.
void FlagByFormula(FormulaBatch& b, const FormPrecision& precision) {
  if (b.n < kRecordsWorthAThread) {
    FlagRange(b, 0, b.n, precision);
    return;
  }
  const std::size_t half = b.n / 2;
  // std::thread copies its arguments, so std::ref is needed for FlagRange to write into this batch
  // rather than a copy.
  std::thread helper(FlagRange, std::ref(b), half, b.n, std::cref(precision));
  FlagRange(b, 0, half, precision);
  helper.join();
}

// Flags the `n` records at `r` (`record_size` bytes each) whose derived
// values stray from the formulas; `get(record, slot)` reads a slot as a
// double.
template <typename Get>
void FlagBlockByFormula(FormulaBatch& batch, const unsigned char* r, std::size_t n,
                        std::size_t record_size, Get get, const FormPrecision& precision) {
  // Start sizes the batch to the block, so the Add calls below stay within capacity.
  batch.Start(n);
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char* at = r + i * record_size;
    // The four derived slots follow the ordinate's slot in order, matching kDerivedNames.
    const double values[4] = {get(at, kMercatorSlot), get(at, kMercatorSlot + 1),
                              get(at, kMercatorSlot + 2), get(at, kMercatorSlot + 3)};
    batch.Add(get(at, kLatitudeSlot), get(at, kLongitudeSlot), values);
  }
  FlagByFormula(batch, precision);
}

// An expected value is shown as the single float it would be stored as.
std::string SingleTextOf(double v) {
  return SingleText(static_cast<float>(v));
}

std::string Real6TextOf(double v) {
  Real6 r{};
  // When ExtendedToReal6 fails, the expected value is shown as single-float text instead.
  if (!ExtendedToReal6(ExtendedFromDouble(v), r)) return SingleTextOf(v);
  return Real6Text(r);
}

// The first record must carry flag 1, and later records 0 or 1. The branches are exclusive, so a
// first record with flag 2 gets only the first finding.
void CheckPenFlag(Checker& c, std::uint64_t record, std::uint8_t flag, bool first) {
  if (first && flag != 1) {
    Report(c, RecordLabel(record), "pen flag", std::to_string(flag), "1",
           "the first point starts a polyline");
  } else if (flag > 1) {
    Report(c, RecordLabel(record), "pen flag", std::to_string(flag), "0 or 1");
  }
}

// Reports a stream error held by MapInput, turned into text by strerror, once the blocks have run
// out.
void ReportReadFault(Checker& c, const MapInput& in) {
  if (in.stream.error != 0) Report(c, "", "read", std::strerror(in.stream.error), "the whole file");
}

// Makes two independent findings, which may both be made: a size not divisible by the record size,
// and a size too small for the header plus one point. With 12-byte records and one header record,
// for example, 20 bytes gets both (20 % 12 = 8, and 20 < 24).
bool CheckSize(Checker& c, const InputFile& file, MapForm form) {
  const std::uint64_t record = RecordSize(form);
  const std::uint64_t header = record * HeaderRecords(form);
  bool whole = true;
  if (file.size % record != 0) {
    Report(c, "", "size", std::to_string(file.size) + " bytes",
           "a whole number of " + std::to_string(record) + "-byte records");
    whole = false;
  }
  if (file.size < header + record) {
    Report(c, "", "size", std::to_string(file.size) + " bytes",
           "a header and at least one point record (" + std::to_string(header + record) +
               " bytes or more)");
  }
  return whole;
}

// Runs block by block. Unless --exact is set, the formula batch first flags the whole block. Then
// each record is walked for its pen flag, the box, finiteness and derived values, so
// batch.flagged[i] lines up with the i-th record of the block. The header's box and spare slots
// are compared after the last block, since the box needs every point.
void CheckZm3(Checker& c, MapInput& in) {
  const MapHeader& header = in.header;
  Zm3Box box = kZm3BoxStart;
  // Point records are numbered from 1; header findings name record 0.
  std::uint64_t record = 1;
  const unsigned char* r = nullptr;
  FormulaBatch batch;
  // The loop ends when ReadMapBlock returns 0. A read error is reported afterwards by
  // ReportReadFault.
  for (std::size_t n; (n = ReadMapBlock(in, r)) != 0;) {
    if (!c.exact) {
      FlagBlockByFormula(
          batch, r, n, kZm3RecordSize,
          [](const unsigned char* v, int slot) { return Zm3Slot(v, slot); }, kSinglePrecision);
    }
    for (std::size_t i = 0; i < n; ++i, r += kZm3RecordSize, ++record) {
      CheckPenFlag(c, record, RecordFlag(r), record == 1);
      const float longitude = Zm3Slot(r, kLongitudeSlot);
      const float latitude = Zm3Slot(r, kLatitudeSlot);
      // Each point enters the box before the finiteness test, so non-finite coordinates also reach
      // TakeIntoBox.
      TakeIntoBox(box, latitude, longitude);
      if (!std::isfinite(latitude) || !std::isfinite(longitude)) {
        // One finding per non-finite record: on the latitude when it is non-finite, otherwise on
        // the longitude. No derived values are compared for that record.
        Report(c, RecordLabel(record), std::isfinite(latitude) ? "longitude" : "latitude",
               SingleText(std::isfinite(latitude) ? longitude : latitude), "a finite number");
        continue;
      }
      if (c.exact) {
        unsigned char expected[kZm3RecordSize];
        // Under --exact the converter's own record is rebuilt from the stored latitude, longitude
        // and pen flag. Each derived slot must then match byte for byte. A false return means the
        // converter would make no point here.
        if (!MakeZm3PointRecord(latitude, longitude, RecordFlag(r) == 1, expected)) {
          Report(c, RecordLabel(record), "mercator", SingleText(Zm3Slot(r, kMercatorSlot)),
                 "no point: there is no Mercator ordinate at this latitude");
          continue;
        }
        for (int k = 0; k < kDerivedSlots; ++k) {
          const int slot = kMercatorSlot + k;
          if (std::memcmp(Zm3SlotAt(r, slot), Zm3SlotAt(expected, slot), 4) == 0) continue;
          const float found = Zm3Slot(r, slot), want = Zm3Slot(expected, slot);
          // The units note is the absolute difference of the two SingleOrderKey values.
          Report(c, RecordLabel(record), kDerivedNames[k], SingleText(found), SingleText(want),
                 UnitsNote(static_cast<std::uint64_t>(
                     std::llabs(SingleOrderKey(found) - SingleOrderKey(want)))));
        }
      } else if (batch.flagged[i] != 0) {
        const Expected e = ByFormula(latitude, longitude, kSinglePrecision);
        for (int k = 0; k < kDerivedSlots; ++k) {
          const float found = Zm3Slot(r, kMercatorSlot + k);
          CompareWithFormula(
              c, record, k, found, e, kSinglePrecision, [found] { return SingleText(found); },
              SingleTextOf);
        }
      }
    }
  }
  ReportReadFault(c, in);
  // Without point records the header's box and spare slots are not checked.
  if (header.point_records == 0) return;
  const unsigned char* b = header.bytes;
  const float found[4] = {Zm3Slot(b, kMinLonSlot), Zm3Slot(b, kMinLatSlot), Zm3Slot(b, kMaxLonSlot),
                          Zm3Slot(b, kMaxLatSlot)};
  const float want[4] = {box.min_lon, box.min_lat, box.max_lon, box.max_lat};
  const char* const names[4] = {"min longitude", "min latitude", "max longitude", "max latitude"};
  for (int k = 0; k < 4; ++k) {
    // Compared by bit pattern, so -0 against 0 is a finding. A NaN identical in bits to the
    // expected value passes, where == would fail it.
    if (std::bit_cast<std::uint32_t>(found[k]) == std::bit_cast<std::uint32_t>(want[k])) continue;
    Report(c, RecordLabel(0), names[k], SingleText(found[k]), SingleText(want[k]));
  }
  // The spare slots must hold all-zero bits. A nonzero pattern is shown as the float it reads as.
  for (int k = 0; k < kSpareSlots; ++k) {
    const std::uint32_t bits = GetU32Le(Zm3SlotAt(b, kSpareSlot + k));
    if (bits != 0)
      Report(c, RecordLabel(0), k == 0 ? "slot 5" : "slot 6",
             SingleText(std::bit_cast<float>(bits)), "0");
  }
}

// The same walk as CheckZm3 over six-byte reals. The box keeps each extreme's stored bytes with
// its key, so the header is compared as raw six-byte values. The formula rescan converts both
// angles from their six-byte form.
void CheckZm2(Checker& c, MapInput& in) {
  const MapHeader& header = in.header;
  KeyedReal6Box box = kKeyedReal6BoxStart;
  std::uint64_t record = 1;
  const unsigned char* r = nullptr;
  FormulaBatch batch;
  for (std::size_t n; (n = ReadMapBlock(in, r)) != 0;) {
    if (!c.exact) {
      FlagBlockByFormula(
          batch, r, n, kZm2RecordSize,
          [](const unsigned char* v, int slot) { return Real6ToDouble(Zm2SlotAt(v, slot)); },
          kReal6Precision);
    }
    for (std::size_t i = 0; i < n; ++i, r += kZm2RecordSize, ++record) {
      CheckPenFlag(c, record, RecordFlag(r), record == 1);
      // Each angle enters the box as a keyed value, so the box's bounds carry the bytes of the
      // extreme points.
      TakeIntoBox(box, KeyReal6(Zm2SlotAt(r, kLatitudeSlot)),
                  KeyReal6(Zm2SlotAt(r, kLongitudeSlot)));
      if (c.exact) {
        const Real6 longitude_bytes = Zm2Slot(r, kLongitudeSlot);
        const Real6 latitude_bytes = Zm2Slot(r, kLatitudeSlot);
        // MakeZm2PointRecord takes each angle as its stored bytes together with their extended
        // value.
        const StoredReal6 longitude{longitude_bytes, Real6ToExtended(longitude_bytes)};
        const StoredReal6 latitude{latitude_bytes, Real6ToExtended(latitude_bytes)};
        unsigned char expected[kZm2RecordSize];
        if (!MakeZm2PointRecord(latitude, longitude, RecordFlag(r) == 1, expected)) {
          Report(c, RecordLabel(record), "mercator", Real6Text(Zm2Slot(r, kMercatorSlot)),
                 "no point: there is no Mercator ordinate at this latitude");
          continue;
        }
        for (int k = 0; k < kDerivedSlots; ++k) {
          const unsigned char* found = Zm2SlotAt(r, kMercatorSlot + k);
          const unsigned char* want = Zm2SlotAt(expected, kMercatorSlot + k);
          if (std::memcmp(found, want, 6) == 0) continue;
          Report(c, RecordLabel(record), kDerivedNames[k], Real6Text(GetReal6(found)),
                 Real6Text(GetReal6(want)),
                 UnitsNote(static_cast<std::uint64_t>(
                     std::llabs(Real6OrderKey(found) - Real6OrderKey(want)))));
        }
      } else if (batch.flagged[i] != 0) {
        const Expected e = ByFormula(Real6ToDouble(Zm2SlotAt(r, kLatitudeSlot)),
                                     Real6ToDouble(Zm2SlotAt(r, kLongitudeSlot)), kReal6Precision);
        for (int k = 0; k < kDerivedSlots; ++k) {
          const Real6 found = Zm2Slot(r, kMercatorSlot + k);
          CompareWithFormula(
              c, record, k, Real6ToDouble(found.data()), e, kReal6Precision,
              [&found] { return Real6Text(found); }, Real6TextOf);
        }
      }
    }
  }
  ReportReadFault(c, in);
  if (header.point_records == 0) return;
  // The expected header box is the stored bytes of the extreme points, so a match needs identical
  // six-byte values.
  const Real6 want[4] = {box.min_lon.bytes, box.min_lat.bytes, box.max_lon.bytes,
                         box.max_lat.bytes};
  const char* const names[4] = {"min longitude", "min latitude", "max longitude", "max latitude"};
  for (int k = 0; k < 4; ++k) {
    // The four box slots are read as consecutive from kMinLonSlot, in the order of names.
    const Real6 found = Zm2Slot(header.bytes, kMinLonSlot + k);
    if (found != want[k]) Report(c, RecordLabel(0), names[k], Real6Text(found), Real6Text(want[k]));
  }
  for (int k = 0; k < kSpareSlots; ++k) {
    const Real6 slot = Zm2Slot(header.bytes, kSpareSlot + k);
    if (slot != Real6{})
      Report(c, RecordLabel(0), k == 0 ? "slot 5" : "slot 6", Real6Text(slot), "six zero bytes");
  }
}

// ZM0 records carry no derived values. Only the first point's polyline mark and the header box, in
// hundredths of a degree, are checked, so --exact changes nothing here.
void CheckZm0(Checker& c, MapInput& in) {
  const MapHeader& header = in.header;
  Zm0FieldBox box = kZm0FieldBoxStart;
  // Numbering starts at 2. The header findings below name records 0 and 1 (k / 2), so the header
  // takes two records in this form.
  std::uint64_t record = 2;
  const unsigned char* r = nullptr;
  for (std::size_t n; (n = ReadMapBlock(in, r)) != 0;) {
    for (std::size_t i = 0; i < n; ++i, r += kZm0RecordSize, ++record) {
      // The raw field is kept before decoding so that the finding can show it as stored.
      const std::int16_t field = Zm0LatitudeField(r);
      const Zm0Latitude latitude = ReadNextZm0Latitude(in, r);
      if (record == 2 && !latitude.starts_polyline) {
        Report(c, RecordLabel(record), "polyline mark",
               "latitude field " + std::to_string(field) + " without the mark",
               "the first point marked (" + std::to_string(kZm0PolylineMark) + " added)");
      }
      TakeIntoBox(box, latitude.hundredths, std::int32_t{Zm0LongitudeField(r)});
    }
  }
  ReportReadFault(c, in);
  if (header.point_records == 0) return;
  const std::int32_t want[4] = {box.min_lon, box.min_lat, box.max_lon, box.max_lat};
  const char* const names[4] = {"min longitude", "min latitude", "max longitude", "max latitude"};
  for (int k = 0; k < 4; ++k) {
    // The 32-bit extreme is narrowed to the 16-bit field type before comparing. Under C++20 rules,
    // values outside -32768 to 32767 wrap modulo 65536.
    const std::int16_t expected =
        static_cast<std::int16_t>(want[k]);  // as the 16-bit field holds it
    if (header.zm0_fields[k] == expected) continue;
    Report(c, RecordLabel(k / 2), names[k], std::to_string(header.zm0_fields[k]),
           std::to_string(expected), "hundredths of a degree");
  }
}

// Checks one file; false when it is not sound.
// A table file is no map file, but `zmtool check *` meets them in a data
// folder: check reads it whole and says what it found.
bool CheckTableFile(OpenedFile& opened) {
  // A read failure or a close error becomes one complaint about an unreadable header, and the file
  // counts as not sound. Otherwise one line describes the table, and the file counts as sound.
  const TrigComparison trig = CompareTrigFile(opened.file, opened.kind);
  const int closed = CloseInputFile(opened.file);
  if (!trig.read_ok || closed != 0) {
    Complain(MapFaultMessage(opened, {MapFaultKind::kHeaderUnreadable, 0}));
    return false;
  }
  PutText(stdout, opened.file.name + ": " + FileKindName(opened.kind) +
                      " table file, Ln(Tan(x)) and Sin(x), " + std::to_string(trig.ln_tan.entries) +
                      " entries each, read whole: no map data to check (zmtool info compares "
                      "the entries with the correctly rounded values)\n");
  return true;
}

// Checks one file; false when it is not sound.
bool CheckFile(const std::string& name, bool exact, const RawForms& raw_forms) {
  // Dispatches on the name and the detected kind. List files, raw text and table files go to their
  // own checkers. Map files are started, checked, closed and summed up here in one line.
  if (IsListName(name)) return CheckListFile(name, raw_forms);
  OpenedFile opened;
  // A file that cannot be opened or detected counts as not sound.
  if (!OpenAndDetect(name, opened, RawTextInput::kTaken)) return false;
  if (opened.kind == FileKind::kRawText) return CheckRawText(opened, raw_forms);
  if (opened.kind == FileKind::kTrig2 || opened.kind == FileKind::kTrig3)
    return CheckTableFile(opened);
  if (!IsMapKind(opened.kind)) {
    Complain(WrongKindMessage(opened, "check", RawTextInput::kTaken));
    CloseInputFile(opened.file);
    return false;
  }
  const MapForm form = MapFormOf(opened.kind);
  MapInput in;
  std::string message;
  // StartMapInput reads the header and sets up reading in blocks of kCheckBlockBytes. Any fault it
  // returns is reported as an unreadable header, whatever its kind.
  if (StartMapInput(in, opened.file, form, kCheckBlockBytes).kind != MapFaultKind::kNone) {
    Complain(MapFaultMessage(opened, {MapFaultKind::kHeaderUnreadable, 0}));
    CloseInputFile(opened.file);
    return false;
  }
  const MapHeader& header = in.header;
  Checker c{opened.file.name, exact, 0};
  // The size is checked even when the header is incomplete. The record checks run only when the
  // header is complete.
  CheckSize(c, opened.file, form);
  if (header.complete) {
    switch (form) {
      case MapForm::kZm3:
        CheckZm3(c, in);
        break;
      case MapForm::kZm2:
        CheckZm2(c, in);
        break;
      case MapForm::kZm0:
        CheckZm0(c, in);
        break;
    }
  }
  // A close error is reported as a finding, so it also makes the file unsound.
  if (const int error = CloseInputFile(opened.file)) {
    Report(c, "", "read", std::strerror(error), "the whole file");
  }
  // The summary's record count is the point records plus the header records, the latter only when
  // the header was read whole.
  const std::uint64_t records = header.point_records + (header.complete ? HeaderRecords(form) : 0);
  PutText(stdout, c.name + ": " + FileKindName(opened.kind) + ", " + std::to_string(records) +
                      " records: " +
                      (c.findings == 0 ? std::string("sound")
                                       : std::to_string(c.findings) +
                                             (c.findings == 1 ? " finding" : " findings")) +
                      "\n");
  return c.findings == 0;
}

// gridprep's switch for a form (the slash may be left out).
bool TakeRawForm(const std::string& value, RawForms& forms) {
  const std::string form = !value.empty() && value[0] == '/' ? value.substr(1) : value;
  if (form == "3") return forms.zm3 = true;
  if (form == "2") return forms.zm2 = true;
  if (form == "0") return forms.zm0 = true;
  return false;
}

}  // namespace

int RunCheck(int argc, char** argv) {
  OptionWalk walk = MakeArgWalk(argc, argv);
  bool exact = false;
  bool form_named = false;
  RawForms raw_forms;
  std::vector<std::string> files;
  CommandArgument arg;
  while (NextArgument(walk, arg)) {
    if (arg.is_option) {
      if (arg.name == "--exact" && !arg.has_value) {
        exact = true;
      } else if (arg.name == "--form") {
        // The first --form clears the forms RawForms starts with, so that only the named forms
        // remain. Later --form options add to that set.
        if (!form_named) raw_forms = {false, false, false};
        form_named = true;
        if (!TakeRawForm(OptionValue(walk, "check", arg), raw_forms))
          FailUsage("check", "--form wants /3, /2 or /0, not '" + arg.value + "'");
      } else if (arg.name == "--help" || arg.name == "-h") {
        // Help ends the run at once with kExitOk, without checking any file named before or after
        // it.
        PutText(stdout, kCheckHelp);
        return kExitOk;
      } else {
        FailUsage("check", "unknown option " + arg.name);
      }
    } else {
      files.push_back(arg.text);
    }
  }
  if (files.empty()) FailUsage("check", "no file named");
  int code = kExitOk;
  // Every file is checked even after one fails. Any unsound file makes the exit code kExitFailed.
  for (const std::string& name : files) {
    if (!CheckFile(name, exact, raw_forms)) code = kExitFailed;
  }
  return code;
}
