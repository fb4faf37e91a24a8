/*
 * Starts GDAL for the subcommands: its warnings go through Complain, other messages are dropped
 * here but stay readable through LastGdalError.
 */
#include "zmtool/GdalSupport.h"

#include <cpl_error.h>

#include "zmtool/Tool.h"

namespace {

void RouteGdalMessage(CPLErr level, CPLErrorNum, const char* message) {
  if (level == CE_Warning) Complain(std::string("GDAL warning: ") + message);
}

}  // namespace

void StartGdal() {
  GDALAllRegister();
  CPLSetErrorHandler(RouteGdalMessage);
}

std::string LastGdalError() {
  return CPLGetLastErrorMsg();
}

OGRSpatialReference LonLatWgs84() {
  OGRSpatialReference reference;
  // EPSG 4326 gives latitude first; the traditional GIS order puts longitude as x.
  reference.importFromEPSG(4326);
  reference.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return reference;
}
