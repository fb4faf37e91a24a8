#pragma once

#include "common/Strings.h"

namespace mapdata {

// How a list line becomes the raw file's path and base name.

// Leading blanks and tabs go, the name ends at its first blank (the rest of
// a list line is a comment), and it is upper-cased.
void CleanRawName(common::ShortString& name);

// The base name ends at the first "." after the last directory separator,
// so ..\MAPS\EUROPE.OLD.ZM1 becomes ..\MAPS\EUROPE; whatever extension was
// given is replaced by .ZM1.
void CutToBaseName(common::ShortString& name);

}  // namespace mapdata
