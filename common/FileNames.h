#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace common {

// File names as the DOS tools saw them, on a case-sensitive file system.
//
// "/" and "\" both separate directories. Each component is matched without
// regard to case (a-z/A-Z only): an exact match first, else the case-variant
// that sorts first byte-wise. A component with no match is kept as given, so
// opening it fails in the usual way.

// The host path for opening or creating the file `name`: every component
// is matched as above. A file to be created therefore keeps its given
// spelling when nothing matches, and an existing case-variant of it is used
// (and replaced by the new file).
std::string ResolveFileName(std::string_view name);

// The error number for a failed open or create of `host_path`: a missing
// directory on the way is "path not found" (3), a missing file 2.
std::uint16_t OpenErrorNumber(int error_code, const std::string& host_path);

}  // namespace common
