#pragma once

#include <cstdint>

#include "common/TextInput.h"
#include "mapdata/RawPoints.h"

// The converter's reading of raw map files: mapdata's reader, with the
// progress counter on the console and the I/O error stop of the DOS tools.

// The progress counter: the number alone at the start of the open console
// line, ended by a carriage return.
void WriteProgressCounter(std::uint32_t counter);

// Reads the open raw file to its end, hands every point to `point_step` in
// file order, and writes the progress counter every 256 points and the
// final count; the console line is then open (it ends in a carriage
// return) on entry. A failed read stops the run.
void ReadRawPoints(common::TextInput& raw_file, const mapdata::PointStep& point_step);
