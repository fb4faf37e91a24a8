#pragma once

#include <string>
#include <string_view>

namespace common {

// The parts of a host path the companions derive names from (a layer name,
// an output's format). Only "/" separates directories here; the DOS tools'
// names follow FileNames.h.

// The last component: "maps/world.zm2" gives "world.zm2"; "maps/" gives "".
std::string BaseName(std::string_view path);

// Whether a base name that starts with its only dot (".png") has an
// extension: the name of a hidden file, or a file of that type.
enum class LeadingDot { kNoExtension, kExtension };

// The text after the last dot of the base name, in lower case; "" when there
// is none.
std::string LowerExtension(std::string_view path, LeadingDot leading_dot);

}  // namespace common
