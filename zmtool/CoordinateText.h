#pragma once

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

// Rewrites `text`, the file as the driver wrote it, into `out`: every
// coordinate the shortest text of the next of `expected` (x and y of each
// point in feature order, in the order `where` says), the box where the
// format writes one (`box`: west, south, east, north), and GML's envelopes
// shortened. False where the numbers are not where and what they should be.
bool RewriteCoordinateText(const std::string& text, const CoordinateText& where,
                           const std::vector<double>& expected, const double box[4],
                           std::string& out);

// The whole file read into `text`, or `text` written as the whole file.
bool ReadWhole(const std::string& path, std::string& text);
bool WriteWhole(const std::string& path, const std::string& text);
