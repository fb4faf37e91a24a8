// Measurements of the portable extended arithmetic, run on demand:
//
//   bench_extended [RAWFILE...]
//
// how often glibc's logl differs from the correctly rounded logarithm (on
// random tangents and on the Mercator tangents of each raw file's points,
// both storage forms, and whether a stored value would change), how often
// the fast logarithm falls back to MPFR, and the time per call of the
// logarithm, the software type's operations and the rounding from fields.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/CorrectMath.h"
#include "common/Real6.h"
#include "common/StorageRounding.h"
#include "mapdata/DerivationSteps.h"
#include "mapdata/ExtendedMath.h"
#include "mapdata/PointDerivation.h"
#include "mapdata/RawPoints.h"

using common::BitsOf;
using common::ExtendedFromBits;
using common::ExtendedToReal6;
using common::LogCorrectlyRounded;
using common::Real6;
using common::RoundToReal6;
using common::RoundToReal6Precision;
using common::RoundToSingle;
using common::RoundToZm0Integer;
using common::SinCosCorrectlyRounded;
using common::SoftExtended;
using common::TryFastLog;
using mapdata::HalfAngleSum;
using mapdata::kRawLineCapacity;
using mapdata::RawPoint;
using mapdata::SinCosExtended;
using mapdata::SineCosine;
using mapdata::SplitRawLine;
using mapdata::ThroughReal6;

namespace {

struct LogTally {
  long calls = 0, differing = 0, fallbacks = 0, stored_real6 = 0, stored_single = 0;
};

// Computes the correctly rounded logarithm and glibc's logl for the same x. The early return on
// equal results means the two stored counts can only grow for arguments that already count as
// differing.
void CompareLog(long double x, LogTally& tally) {
  const long double correct = LogCorrectlyRounded(x);
  const long double library = logl(x);
  long double fast;
  ++tally.calls;
  // Only whether TryFastLog declines is counted. Its result in `fast` is never compared, and the
  // fallback is counted whether or not logl differs.
  if (!TryFastLog(x, fast)) ++tally.fallbacks;
  if (correct == library) return;
  ++tally.differing;
  // The six-byte values are compared as whole byte arrays after rounding. A last-bit difference in
  // the extended results counts only if it survives that rounding.
  Real6 a{}, b{};
  ExtendedToReal6(correct, a);
  ExtendedToReal6(library, b);
  if (a != b) ++tally.stored_real6;
  // Casting to float rounds each result to single. This tests whether the single form written to a
  // file would change.
  if (static_cast<float>(correct) != static_cast<float>(library)) ++tally.stored_single;
}

// Percentages divide by calls, so a tally with no calls prints NaN rather than failing.
void Print(const char* what, const LogTally& t) {
  std::printf(
      "%-36s %9ld calls: logl differs %6.2f%%, MPFR fallback %.3f%%, "
      "stored six-byte changes %ld, stored single changes %ld\n",
      what, t.calls, 100.0 * t.differing / t.calls, 100.0 * t.fallbacks / t.calls, t.stored_real6,
      t.stored_single);
}

// The tangents the extended route takes the logarithm of, for both forms.
void MeasureFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  LogTally real6, single;
  while (std::getline(in, line)) {
    // Stripping a trailing carriage return lets files with CRLF line ends parse the same as LF
    // files.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Empty lines and lines that start with a blank are skipped, so they add nothing to either
    // tally.
    if (line.empty() || line[0] == ' ') continue;
    RawPoint point;
    // The line is cut to kRawLineCapacity characters before splitting, so longer lines lose their
    // tail.
    SplitRawLine(std::string_view(line).substr(0, kRawLineCapacity), point);
    long double lat6 = 0;
    // The six-byte form is measured only when the latitude rounds to six-byte precision. The
    // single form below is measured for every point either way.
    if (RoundToReal6Precision(point.latitude, lat6)) {
      // The half-angle sum is passed through six-byte storage before sine and cosine, as the
      // stored form would see it. The tangent is their quotient.
      const SineCosine sc = SinCosExtended(ThroughReal6(HalfAngleSum(lat6)));
      // Only a positive tangent is passed on, since the logarithm is defined only there.
      if (sc.sine / sc.cosine > 0) CompareLog(sc.sine / sc.cosine, real6);
    }
    // The single form repeats the chain in float: the latitude, then the half-angle sum, are each
    // rounded to single.
    const float t = static_cast<float>(HalfAngleSum(static_cast<float>(point.latitude)));
    const SineCosine sc = SinCosExtended(t);
    if (sc.sine / sc.cosine > 0) CompareLog(sc.sine / sc.cosine, single);
  }
  Print((std::string(path) + ", six-byte").c_str(), real6);
  Print((std::string(path) + ", single").c_str(), single);
}

// Times one call of f that runs all count iterations. The per-call figure therefore includes loop
// overhead, indexing and the sink updates.
template <class F>
double NanosecondsPerCall(long count, F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f(count);
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(end - start).count() / count;
}

void MeasureSpeed() {
  std::mt19937_64 random(1);
  // A power-of-two size lets `i & mask` wrap the index without a division.
  std::vector<long double> args(1 << 16);
  // Arguments are e^u with u uniform in [-20, 20), so they are positive and run from about 2e-9 to
  // about 4.9e8.
  for (auto& a : args) a = std::exp(std::uniform_real_distribution<double>(-20, 20)(random));
  std::vector<SoftExtended> soft(args.size());
  // Each software value gets the same bits as its long double, so both logarithm timings see the
  // same arguments.
  for (std::size_t i = 0; i < args.size(); ++i)
    soft[i] = ExtendedFromBits<SoftExtended>(BitsOf(args[i]));
  // The volatile sinks force every result to be stored, so the timed loops cannot be dropped.
  volatile long double sink = 0;
  volatile std::int32_t isink = 0;
  const std::size_t mask = args.size() - 1;
  auto report = [](const char* what, double ns) { std::printf("%-40s %8.1f ns\n", what, ns); };
  report("logl", NanosecondsPerCall(2000000, [&](long n) {
           for (long i = 0; i < n; ++i) sink = sink + logl(args[i & mask]);
         }));
  report("LogCorrectlyRounded (long double)", NanosecondsPerCall(2000000, [&](long n) {
           for (long i = 0; i < n; ++i) sink = sink + LogCorrectlyRounded(args[i & mask]);
         }));
  report("LogCorrectlyRounded (software)", NanosecondsPerCall(300000, [&](long n) {
           SoftExtended s{};
           for (long i = 0; i < n; ++i) s = s + LogCorrectlyRounded(soft[i & mask]);
           sink = ExtendedFromBits<long double>(BitsOf(s));
         }));
  report("SinCosCorrectlyRounded (x = 1e4)", NanosecondsPerCall(200000, [&](long n) {
           for (long i = 0; i < n; ++i) {
             long double s, c;
             SinCosCorrectlyRounded(1e4L + args[i & mask], s, c);
             sink = sink + s;
           }
         }));
  report("sinl + cosl (x = 1e4)", NanosecondsPerCall(200000, [&](long n) {
           for (long i = 0; i < n; ++i)
             sink = sink + sinl(1e4L + args[i & mask]) + cosl(1e4L + args[i & mask]);
         }));
  const char* names[] = {"software +", "software *", "software /"};
  for (int op = 0; op < 3; ++op) {
    report(names[op], NanosecondsPerCall(10000000, [&](long n) {
             SoftExtended s = soft[0];
             for (long i = 0; i < n; ++i) {
               const SoftExtended a = soft[i & mask];
               const SoftExtended b = soft[(i + 1) & mask];
               s = op == 0 ? a + b : op == 1 ? a * b : a / b;
               // Converting only every 1024th result keeps the conversion's cost mostly out of the
               // time per operation.
               if ((i & 1023) == 0) sink = ExtendedFromBits<long double>(BitsOf(s));
             }
           }));
  }
  report("ExtendedToReal6 (memory layout)", NanosecondsPerCall(10000000, [&](long n) {
           Real6 r{};
           for (long i = 0; i < n; ++i) {
             ExtendedToReal6(args[i & mask], r);
             // Adding one byte of the result keeps each conversion observable.
             isink = isink + r[1];
           }
         }));
  report("RoundToReal6 (fields)", NanosecondsPerCall(10000000, [&](long n) {
           Real6 r{};
           for (long i = 0; i < n; ++i) {
             RoundToReal6(args[i & mask], r);
             isink = isink + r[1];
           }
         }));
  report("RoundToZm0Integer (fields)", NanosecondsPerCall(10000000, [&](long n) {
           for (long i = 0; i < n; ++i) isink = isink + RoundToZm0Integer(args[i & mask]);
         }));
  report("RoundToSingle (fields)", NanosecondsPerCall(10000000, [&](long n) {
           for (long i = 0; i < n; ++i) sink = sink + RoundToSingle(args[i & mask]);
         }));
}

}  // namespace

int main(int argc, char** argv) {
  std::mt19937_64 random(2);
  LogTally tangents;
  for (long i = 0; i < 2000000; ++i) {
    // Setting the top bit puts the significand in [2^63, 2^64). Scaling by 2^(e-93) with e from 0
    // to 59 gives [2^-30, 2^30); for example, e = 0 gives [2^-30, 2^-29).
    const auto significand = static_cast<long double>(random() | (std::uint64_t{1} << 63));
    CompareLog(std::ldexp(significand, static_cast<int>(random() % 60) - 93), tangents);
  }
  Print("random tangents 2^-30..2^30", tangents);
  LogTally anywhere;
  for (long i = 0; i < 1000000; ++i) {
    // Exponents from -16000 to 15999 on the same significands give values from about 2^-15937 to
    // below 2^16063.
    CompareLog(std::ldexp(static_cast<long double>(random() | (1ull << 63)),
                          static_cast<int>(random() % 32000) - 16000),
               anywhere);
  }
  Print("random arguments, all exponents", anywhere);
  // Each file named on the command line gets its own two rows, after the random tallies and before
  // the timings.
  for (int i = 1; i < argc; ++i) MeasureFile(argv[i]);
  MeasureSpeed();
  return 0;
}
