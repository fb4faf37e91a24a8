#pragma once

#include <string>

// Many GDAL drivers never look at what a write or a close of their file
// returns: on a full disk a GeoJSON or KML file ends short and the driver
// reports success. A path made by WatchedPath goes to the same file through
// GDAL's virtual file layer, where every failed write, flush, truncation or
// close is remembered. Only drivers that write through that layer (those
// with GDAL_DCAP_VIRTUALIO) can be given one.
std::string WatchedPath(const std::string& path);

// The errno of the first failure of a watched file since the process began
// (EIO where the failing call left none); 0 while none failed.
int WatchedWriteFailure();
