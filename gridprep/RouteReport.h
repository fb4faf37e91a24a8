#pragma once

// With GRIDPREP_ROUTES set to anything but empty, a run that converted all
// its files ends with one line on standard error:
//   gridprep routes: FAST fast, EXACT exact
// the points whose Mercator ordinate and unit vector took the fast
// double-precision route and those that took the exact extended one (ZM0
// derives neither). The console output is the same with or without it; the
// tests read the line to hold the fast route's share.
void ReportDerivationRoutes();
