#pragma once

#include <cstdint>
#include <string>

#include "pic/AdapterGeometry.h"
#include "pic/Phosphor.h"

// Screens exported as binary PBM (P4) images at the adapter's full
// resolution: rows top to bottom, MSB leftmost, 1 = lit, the interleaved
// banks of the screen memory put back in scan-line order.

namespace platform {

std::string PbmImage(const pic::AdapterGeometry& g, const std::uint8_t* memory);

// The screen as the monitor showed it, for viewing and sharing: square
// pixels (CGA 640 x 480, Hercules 720 x 540), lit pixels in the phosphor's
// colour, as a two-colour PNG.
std::string MonitorPngImage(const pic::AdapterGeometry& g, const std::uint8_t* memory,
                            pic::Phosphor colour);

// Writes `image` as directory/NNNNN.`extension` (five digits, more past
// 99999) through the one writer of output files: a temporary file renamed
// into place, so a failed write leaves no half-written dump and an old dump
// of that name as it was; a link planted under the name is replaced, not
// followed. Returns 0, or the errno of the failure (EIO when none is
// known).
int WriteDumpFile(const std::string& directory, unsigned number, const std::string& image,
                  const char* extension = "pbm");

}  // namespace platform
