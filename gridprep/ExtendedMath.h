#pragma once

// Sine, cosine and natural logarithm in x87 extended precision.
long double SinExtended(long double x);
long double CosExtended(long double x);
long double LogExtended(long double x);
