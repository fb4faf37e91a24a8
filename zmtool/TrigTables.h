#pragma once

#include <cstdint>

#include "mapdata/RecordDecoding.h"
#include "zmtool/FileKinds.h"

// How far the entries of a table file are from the correctly rounded values
// of the functions they tabulate, the angles taken exactly: Ln(Tan(x)) of
// 45 + i/200 degrees up to entry 8500 and i/100 above it, Sin(x) of i/100
// degrees.
struct TableComparison {
  std::uint64_t entries = 0;
  std::uint64_t differing = 0;  // entries that are not the correctly rounded value
  // The largest difference, in units in the last place of the correct
  // value, over entries whose correct value is not zero.
  std::uint64_t max_units = 0;
  std::uint64_t max_units_entry = 0;
  common::Extended max_units_found{}, max_units_expected{};
  // Entries that should be exactly zero but are not (Ln(Tan(x)) at 45
  // degrees, where a rounded pi/4 leaves a tiny remainder).
  std::uint64_t nonzero_at_zero = 0;
  common::Extended largest_at_zero{};
  std::uint64_t largest_at_zero_entry = 0;
};

struct TrigComparison {
  bool read_ok = false;
  TableComparison ln_tan, sine;
};

TrigComparison CompareTrigFile(const common::InputFile& file, FileKind kind);
