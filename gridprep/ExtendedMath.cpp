/*
 * Passes each long double argument unchanged to the C library's sinl, cosl or logl.
 */
#include "gridprep/ExtendedMath.h"

#include <cmath>

long double SinExtended(long double x) {
  return sinl(x);
}
long double CosExtended(long double x) {
  return cosl(x);
}
long double LogExtended(long double x) {
  return logl(x);
}
