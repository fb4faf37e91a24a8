// How often the fast derivation leaves a point to the extended route, per
// form, over the points of a raw file.
//
//   bench_fallback RAWFILE   prints "POINTS SINGLE_FALLBACKS REAL6_FALLBACKS"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "common/Real6.h"
#include "mapdata/FastDerivation.h"
#include "mapdata/PointDerivation.h"
#include "mapdata/RawPoints.h"

using common::RoundToReal6Precision;
using mapdata::kRawLineCapacity;
using mapdata::RawPoint;
using mapdata::Real6Derivation;
using mapdata::SingleDerivation;
using mapdata::SplitRawLine;
using mapdata::TryFastReal6Point;
using mapdata::TryFastSinglePoint;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_fallback RAWFILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::perror("bench_fallback");
    return 1;
  }
  long points = 0;
  long single_fallbacks = 0;
  long real6_fallbacks = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Empty lines and lines that start with a blank are skipped without counting as points.
    if (line.empty() || line[0] == ' ') continue;
    RawPoint point;
    SplitRawLine(std::string_view(line).substr(0, kRawLineCapacity), point);
    // Every line that is split counts once, and both fallback counts are taken over this same
    // total.
    ++points;
    SingleDerivation single;
    // The single form starts from both coordinates cast to float.
    if (!TryFastSinglePoint(static_cast<float>(point.latitude), static_cast<float>(point.longitude),
                            single)) {
      ++single_fallbacks;
    }
    long double latitude = 0;
    long double longitude = 0;
    Real6Derivation real6;
    // A point falls back in the six-byte form when either coordinate fails to round to six-byte
    // precision, or when the fast path declines. Short-circuiting means TryFastReal6Point runs
    // only when both roundings succeed.
    if (!RoundToReal6Precision(point.latitude, latitude) ||
        !RoundToReal6Precision(point.longitude, longitude) ||
        !TryFastReal6Point(latitude, longitude, real6)) {
      ++real6_fallbacks;
    }
  }
  std::printf("%ld %ld %ld\n", points, single_fallbacks, real6_fallbacks);
  return 0;
}
