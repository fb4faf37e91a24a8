#pragma once

#include <string>

// The decimal text of a double for raw map files: the shortest text that
// gives back exactly the same double both when read with correct rounding
// (as any other program reads it) and when read by the raw-file number
// reading and rounded to double. That reading scales by rounded powers of
// ten, so the text that is shortest under correct rounding may now and then
// come back one unit off; the value rounded to more digits is then taken.
// Fixed point or exponent form, whichever is shorter. Finite values only.
std::string DoubleText(double value);

// The shortest decimal text that reads back to exactly `value` under correct
// rounding, as GIS readers read it (std::to_chars): 63.85, not
// 63.850000000000001. Finite values only.
std::string ShortestDoubleText(double value);
