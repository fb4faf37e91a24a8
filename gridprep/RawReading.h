#pragma once

#include <cstdint>

#include "common/TextInput.h"
#include "mapdata/RawPoints.h"

// The converter's reading of raw map files: mapdata's reader, with the
// progress counter on the console and the I/O error stop of the DOS tools.

// The progress counter: the number alone at the start of the open console
// line, ended by a carriage return.
void WriteProgressCounter(std::uint32_t counter);

// A sink that finishes its work before a failed read stops the run.
class StoppingLineSink : public mapdata::PointLineSink {
 public:
  // A read has failed and its error is pending; the error stop follows.
  virtual void BeforeReadStop() = 0;

 protected:
  ~StoppingLineSink() = default;
};

// Reads the open raw file to its end and hands every point line to `sink`,
// which writes the warnings about values stored as 0 (see RawWarningLog);
// a failed read calls the sink's BeforeReadStop and ends the process
// through the I/O error stop.
void ReadPointLines(common::TextInput& raw_file, StoppingLineSink& sink);

// Reads the open raw file to its end, hands every point to `point_step` in
// file order, and writes the progress counter every 256 points and the
// final count; the console line is then open (it ends in a carriage
// return) on entry. A failed read stops the run.
void ReadRawPoints(common::TextInput& raw_file, const mapdata::PointStep& point_step);
