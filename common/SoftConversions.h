#pragma once

#include "common/SoftExtended.h"

namespace common {

// The software type from and to the IEEE binary formats: exact in; out
// rounded to nearest, a tie to even, subnormal results and overflow to
// infinity included. They go through the x87 fields (ExtendedBits), which
// themselves know the software type, so they sit above both.
SoftExtended SoftFromDouble(double x);
double SoftToDouble(SoftExtended x);
float SoftToFloat(SoftExtended x);

}  // namespace common
