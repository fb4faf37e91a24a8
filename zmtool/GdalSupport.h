#pragma once

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <memory>
#include <string>

// What import and export share of GDAL/OGR.

// Registers the drivers and routes GDAL's messages: warnings go to standard
// error, errors are kept for the subcommand's own message (LastGdalError).
void StartGdal();
std::string LastGdalError();

struct GdalDatasetCloser {
  void operator()(GDALDataset* dataset) const { GDALClose(dataset); }
};
using GdalDataset = std::unique_ptr<GDALDataset, GdalDatasetCloser>;

// WGS 84 with longitude as x and latitude as y, whatever order the
// authority gives its axes.
OGRSpatialReference LonLatWgs84();
