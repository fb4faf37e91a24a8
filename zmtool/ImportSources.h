#pragma once

#include <string>
#include <vector>

#include "zmtool/ImportOutput.h"

// A batch: `import SOURCE... -o DIR/` writes one output per source.
struct BatchItem {
  std::string source;
  std::string output;  // DIR/NAME.ZMx
};

// The sources and their outputs in DIR, in the order given. A source that
// is a folder stands for each file in it that GDAL reads as vector data or
// that starts as GMT text, in name order; a file GDAL reads as part of
// another's set (a shapefile's .dbf beside its .shp) comes with that one,
// and any other file is named on standard error as skipped. NAME is the
// source's file name without its extension. Two sources of one NAME, or an
// output that is one of the sources, end the run before anything is read
// (exit 2). Needs GDAL started.
std::vector<BatchItem> PlanBatch(const std::vector<std::string>& sources, const std::string& dir,
                                 ImportForm form);
