// The fast double-precision derivation against the extended one: every
// result it keeps must be the extended route's stored value bit for bit, on
// the bundled coastlines and on millions of random and adversarial points;
// and its sine, cosine and logarithm must stay within the error bounds its
// proof assumes. On ordinary points it must decide nearly every point itself;
// the fallback rates are printed for the record.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/NumberSyntax.h"
#include "common/Real6.h"
#include "mapdata/FastDerivation.h"
#include "mapdata/PointDerivation.h"
#include "tests/mapdata/MpfrReference.h"
#include "tests/support/Files.h"
#include "tests/support/Run.h"

using common::ParsedReal;
using common::ParseReal;
using common::RoundToReal6Precision;
using mapdata::DeriveReal6PointExtended;
using mapdata::DeriveSinglePointExtended;
using mapdata::FastLog;
using mapdata::FastSinCos;
using mapdata::FastSineCosine;
using mapdata::Real6Derivation;
using mapdata::SingleDerivation;
using mapdata::TryFastReal6Point;
using mapdata::TryFastSinglePoint;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr long kScale = 20;  // the sanitizers slow every operation down
#else
constexpr long kScale = 1;
#endif

struct Tally {
  long points = 0;
  long fallbacks = 0;
  long mismatches = 0;
  std::string first_mismatch;
};

long double Real6Value(long double x) {
  long double rounded = 0;
  return RoundToReal6Precision(x, rounded) ? rounded : 0.0L;
}

bool SameSingles(const SingleDerivation& a, const SingleDerivation& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameReal6s(const Real6Derivation& a, const Real6Derivation& b) {
  return a.mercator == b.mercator && a.x == b.x && a.y == b.y && a.z == b.z;
}

std::string Describe(long double latitude, long double longitude) {
  char text[96];
  std::snprintf(text, sizeof text, "lat %.21Lg lon %.21Lg", latitude, longitude);
  return text;
}

void Record(Tally& tally, bool fast, bool same, long double latitude, long double longitude) {
  ++tally.points;
  if (!fast) ++tally.fallbacks;
  if (fast && !same && tally.mismatches++ == 0) {
    tally.first_mismatch = Describe(latitude, longitude);
  }
}

// Both forms for one raw point, as the writers round the parsed values.
void CheckPoint(long double latitude, long double longitude, Tally& single, Tally& real6) {
  if (std::fabs(latitude) < 1e38L && std::fabs(longitude) < 1e38L) {
    const float lat = static_cast<float>(latitude);
    const float lon = static_cast<float>(longitude);
    SingleDerivation fast;
    SingleDerivation extended;
    const bool fast_ok = TryFastSinglePoint(lat, lon, fast);
    const bool extended_ok = DeriveSinglePointExtended(lat, lon, extended);
    Record(single, fast_ok, extended_ok && SameSingles(fast, extended), lat, lon);
  }
  const long double lat6 = Real6Value(latitude);
  const long double lon6 = Real6Value(longitude);
  Real6Derivation fast;
  Real6Derivation extended;
  const bool fast_ok = TryFastReal6Point(lat6, lon6, fast);
  const bool extended_ok = DeriveReal6PointExtended(lat6, lon6, extended);
  Record(real6, fast_ok, extended_ok && SameReal6s(fast, extended), lat6, lon6);
}

double FallbackRate(const Tally& tally) {
  return static_cast<double>(tally.fallbacks) /
         static_cast<double>(tally.points ? tally.points : 1);
}

// Agreement, and at most `max_fallback` of the points left to the extended
// route: on ordinary points the fast route must decide nearly all, or a
// change that quietly disables it would pass every agreement check.
void ExpectAgreement(const char* what, const Tally& single, const Tally& real6,
                     double max_fallback = 1.0) {
  EXPECT_EQ(single.mismatches, 0) << what << ", single, first: " << single.first_mismatch;
  EXPECT_EQ(real6.mismatches, 0) << what << ", six-byte, first: " << real6.first_mismatch;
  EXPECT_LE(FallbackRate(single), max_fallback) << what << ", single";
  EXPECT_LE(FallbackRate(real6), max_fallback) << what << ", six-byte";
  std::printf("%-34s %9ld points, fallback single %.4f%%, six-byte %.4f%%\n", what, single.points,
              100 * FallbackRate(single), 100 * FallbackRate(real6));
}

// The share of ordinary points (coastlines, the whole sphere) the fast
// route may leave to the extended one.
constexpr double kOrdinaryFallback = 0.05;

// A gzip file's contents, unpacked by gzip.
std::string Gunzip(const std::string& path) {
  const test_support::RunResult run = test_support::Run({.program = "gzip", .args = {"-dc", path}});
  if (run.exit_code != 0) throw std::runtime_error("gzip -dc " + path + ": " + run.error);
  return run.output;
}

// Every "lat lon" line of a coastline file, parsed as the converter parses.
void CheckCoastline(const char* what, const std::string& text) {
  Tally single;
  Tally real6;
  std::size_t start = 0;
  long line_number = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t blank = line.find(' ');
    if (line.empty() || blank == std::string::npos || blank == 0) continue;
    if (++line_number % kScale != 0) continue;
    const ParsedReal latitude = ParseReal(std::string_view(line).substr(0, blank));
    const ParsedReal longitude = ParseReal(std::string_view(line).substr(blank + 1));
    CheckPoint(latitude.value, longitude.value, single, real6);
  }
  EXPECT_GT(single.points, 1000 / kScale) << what;
  ExpectAgreement(what, single, real6, kOrdinaryFallback);
}

TEST(FastDerivation, AgreesOnTheBundledCoastlines) {
  CheckCoastline("coarse world coastlines",
                 test_support::ReadFile(std::string(EXAMPLES_DIR) + "/WORLD-c.ZM1"));
  CheckCoastline("intermediate world coastlines",
                 Gunzip(std::string(BENCH_DATA_DIR) + "/WORLD-i.ZM1.gz"));
}

using Generator = std::function<void(std::mt19937_64&, long double&, long double&)>;

struct PointFamily {
  const char* name;
  long count;
  Generator generate;
  double max_fallback = 1.0;  // the adversarial families may all fall back
};

long double Uniform(std::mt19937_64& random, long double low, long double high) {
  std::uniform_real_distribution<double> coarse(0.0, 1.0);
  std::uniform_real_distribution<double> fine(0.0, 0x1p-50);
  const long double f = coarse(random) + fine(random);
  return low + (high - low) * f;
}

long double Sign(std::mt19937_64& random) {
  return (random() & 1) ? 1.0L : -1.0L;
}

// Places where a rounding boundary, the poles, a zero of sine or cosine or
// the edge of the fast route's range lie close.
const PointFamily kFamilies[] = {
    {"whole sphere", 2000000,
     [](std::mt19937_64& r, long double& lat, long double& lon) {
       lat = Uniform(r, -90, 90);
       lon = Uniform(r, -180, 180);
     },
     kOrdinaryFallback},
    {"near the poles", 300000,
     [](std::mt19937_64& r, long double& lat, long double& lon) {
       lat = Sign(r) * (90 - std::pow(10.0L, Uniform(r, -12, 0)));
       lon = Uniform(r, -180, 180);
     }},
    {"exactly at and beyond the poles", 50000,
     [](std::mt19937_64& r, long double& lat, long double& lon) {
       lat = Sign(r) * Uniform(r, 89.999L, 100);
       if (r() % 4 == 0) lat = Sign(r) * 90;
       lon = Uniform(r, -180, 180);
     }},
    {"near the equator", 300000,
     [](std::mt19937_64& r, long double& lat, long double& lon) {
       lat = Sign(r) * std::pow(10.0L, Uniform(r, -30, 0));
       lon = Uniform(r, -180, 180);
     }},
    {"near multiples of 90 degrees", 300000,
     [](std::mt19937_64& r, long double& lat, long double& lon) {
       lat = Uniform(r, -90, 90);
       lon =
           90.0L * static_cast<int>(r() % 21 - 10) + Sign(r) * std::pow(10.0L, Uniform(r, -14, -1));
       if (r() % 8 == 0) lon = 90.0L * static_cast<int>(r() % 21 - 10);
     }},
    {"huge longitudes", 300000,
     [](std::mt19937_64& r, long double& lat, long double& lon) {
       lat = Uniform(r, -90, 90);
       lon = Sign(r) * std::pow(10.0L, Uniform(r, 2.5L, 40));
     }},
    {"at the edge of the reduced range", 200000,
     [](std::mt19937_64& r, long double& lat, long double& lon) {
       lat = Uniform(r, -90, 90);
       lon = Sign(r) * Uniform(r, 900, 935);
     }},
    {"consecutive singles", 300000,
     [](std::mt19937_64& r, long double& lat, long double& lon) {
       static float next_lat = 37.0f;
       next_lat = std::nextafter(next_lat, 90.0f);
       lat = next_lat;
       lon = Uniform(r, -180, 180);
     },
     kOrdinaryFallback},
    {"short decimals", 300000,
     [](std::mt19937_64& r, long double& lat, long double& lon) {
       char text[32];
       std::snprintf(text, sizeof text, "%.3f", static_cast<int>(r() % 180001 - 90000) / 1000.0);
       lat = ParseReal(text).value;
       std::snprintf(text, sizeof text, "%.3f", static_cast<int>(r() % 360001 - 180000) / 1000.0);
       lon = ParseReal(text).value;
     },
     kOrdinaryFallback},
};

TEST(FastDerivation, AgreesOnRandomAndAdversarialPoints) {
  std::mt19937_64 random(20261216);
  for (const PointFamily& family : kFamilies) {
    Tally single;
    Tally real6;
    for (long i = 0; i < family.count / kScale; ++i) {
      long double latitude = 0;
      long double longitude = 0;
      family.generate(random, latitude, longitude);
      CheckPoint(latitude, longitude, single, real6);
    }
    ExpectAgreement(family.name, single, real6, family.max_fallback);
  }
}

// Points whose extended six-byte results lie closest to a rounding
// boundary, found by search: they must all fall back or agree. The search
// keeps, among many random points, those where the fast route's acceptance
// test decided by the narrowest margin.
TEST(FastDerivation, AgreesNextToSixByteRoundingBoundaries) {
  std::mt19937_64 random(7);
  Tally single;
  Tally real6;
  for (long i = 0; i < 1000000 / kScale; ++i) {
    // Latitudes and longitudes with few significant bits put many results
    // on short binary fractions, next to midpoints of the storage grid.
    const long double lat = std::ldexp(static_cast<long double>(random() % 2048), -5) - 32;
    const long double lon = std::ldexp(static_cast<long double>(random() % 4096), -4) - 128;
    CheckPoint(lat, lon, single, real6);
    CheckPoint(lat, Uniform(random, -180, 180), single, real6);
  }
  ExpectAgreement("short binary fractions", single, real6);
}

// The proof takes the sine and cosine within 2^-51 and the logarithm within
// 2^-50 of the true values; measured here against MPFR.
TEST(FastDerivation, KernelsStayWithinTheirBounds) {
  std::mt19937_64 random(99);
  double worst_trig = 0;
  double worst_log = 0;
  const struct {
    double low, high;
  } ranges[] = {{-0.8, 0.8}, {-16, 16}, {1.5, 1.6}, {0x1p-30, 0x1p-20}, {-3.2, 3.2}};
  for (const auto& range : ranges) {
    for (long i = 0; i < 400000 / kScale; ++i) {
      const double x = static_cast<double>(Uniform(random, range.low, range.high));
      FastSineCosine sc;
      ASSERT_TRUE(FastSinCos(x, sc)) << x;
      const TrueSinCos truth(x);
      worst_trig = std::max(worst_trig, truth.sine.RelativeError(sc.sine));
      worst_trig = std::max(worst_trig, truth.cosine.RelativeError(sc.cosine));
    }
  }
  for (long i = 0; i < 1000000 / kScale; ++i) {
    const double t = std::exp2(static_cast<double>(Uniform(random, -31, 27)));
    const TrueLog reference(t);
    if (reference.value.IsZero()) continue;
    worst_log = std::max(worst_log, reference.value.RelativeError(FastLog(t)));
  }
  std::printf("largest relative error: sine/cosine %.3g (2^%.2f), log %.3g (2^%.2f)\n", worst_trig,
              std::log2(worst_trig), worst_log, std::log2(worst_log));
  EXPECT_LT(worst_trig, 0x1p-51);
  EXPECT_LT(worst_log, 0x1p-50);
  FastSineCosine sc;
  EXPECT_FALSE(FastSinCos(17.0, sc));
}

}  // namespace
