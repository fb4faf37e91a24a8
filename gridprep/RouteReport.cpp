/*
 * Prints, when GRIDPREP_ROUTES asks for it, how many points took the fast derivation route and how
 * many took the exact one.
 */
#include "gridprep/RouteReport.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "mapdata/PointDerivation.h"

using mapdata::DerivationRoutes;
using mapdata::TakeDerivationRoutes;

void ReportDerivationRoutes() {
  const char* setting = std::getenv("GRIDPREP_ROUTES");
  // Unset or empty: nothing is printed, and the route counts are never taken.
  if (setting == nullptr || *setting == '\0') return;
  const DerivationRoutes routes = TakeDerivationRoutes();
  std::fprintf(stderr, "gridprep routes: %" PRIu64 " fast, %" PRIu64 " exact\n", routes.fast,
               routes.exact);
}
