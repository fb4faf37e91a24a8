#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// The text formats whose numbers GDAL writes with a fixed count of digits
// get each coordinate rewritten afterwards as the shortest text of its
// exact value: where the numbers stand in each format, and the rewrite.

// Where a text driver writes the points' numbers: every number between
// `open` and `close` (or, with no close, the bracket that closes the one
// after `open`) is a coordinate, in feature and point order; with `lines`,
// every line that is no "#" comment or ">" header is one.
// Some also write the points' box once, between `box_open` and `box_close`:
// its four numbers are the least and greatest x and y in `box_order` (0 west,
// 1 south, 2 east, 3 north).
struct CoordinateText {
  const char* open;
  const char* close;
  bool latitude_first;
  bool lines;
  const char* box_open = nullptr;
  const char* box_close = nullptr;
  int box_order[4] = {};
};

// Where `driver` (an OGR driver's name) writes its coordinates; false for
// a format that needs no rewrite. `authority_y_first`: the target system's
// authority lists latitude or northing first (GML follows it).
bool FindCoordinateText(const std::string& driver, bool authority_y_first, CoordinateText& where);

// The values a rewrite expects, in order: x and y of each point, kept in
// an unnamed file beside the output as the features are written, so that
// memory stays flat however many points there are.
class ValueSpill {
 public:
  ValueSpill() = default;
  ValueSpill(const ValueSpill&) = delete;
  ValueSpill& operator=(const ValueSpill&) = delete;
  ~ValueSpill();

  // Makes the file in `folder`; false with errno set.
  bool Open(const std::string& folder);
  void Put(double value);
  bool empty() const { return count_ == 0; }
  // Ends the writing and starts the reading from the first value; false
  // with errno set when a write failed.
  bool Rewind();
  // The next value; false after the last (or on a read failure: failed()).
  bool Next(double& value);
  bool failed() const { return error_ != 0; }

 private:
  std::FILE* file_ = nullptr;
  std::vector<double> block_;
  std::size_t next_ = 0, count_ = 0;
  int error_ = 0;
};

// Copies `in`, the file as the driver wrote it, to `out` in one pass with
// a buffer of a feature's size: every coordinate the shortest text of the
// next of `expected` (in the order `where` says), the box where the format
// writes one (`box`: west, south, east, north), and GML's envelopes
// shortened. False where the numbers are not where and what they should be
// or a read fails (`read_failed`).
bool RewriteCoordinateText(std::FILE* in, std::FILE* out, const CoordinateText& where,
                           ValueSpill& expected, const double box[4], bool& read_failed);
