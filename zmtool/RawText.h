#pragma once

#include <string>
#include <vector>

#include "mapdata/RawPoints.h"
#include "zmtool/MapReading.h"

// Raw map text for the subcommands that take it, read by the converter's
// own reading (mapdata/RawPoints), so that what they show, draw and find is
// what gridprep would store.

// Each takes a file opened and recognised as raw text (OpenAndDetect).

// info on raw text: lines, points, polylines, the box of the values as
// read, and the lines with a value stored as 0. False when unreadable.
bool InfoOnRawText(OpenedFile& opened, bool as_json);

// The forms whose range errors check looks for, as gridprep's switches.
struct RawForms {
  bool zm3 = true, zm2 = true, zm0 = true;
};

// check on raw text: one line per suspicious line of the file, telling
// what gridprep makes of it, then a summary line. False when there is any
// finding or the file cannot be read.
bool CheckRawText(OpenedFile& opened, const RawForms& forms);
