#pragma once

#include <string>
#include <string_view>

#include "common/Strings.h"

namespace mapdata {

// The output file's name: the raw file's path and base name with the form's
// extension, joined as the tools join strings (at most 255 bytes).
inline std::string OutputFileName(std::string_view raw_name, std::string_view extension) {
  common::ShortString name(raw_name, common::kMaxStringLength);
  name.Append(extension);
  return name.Text();
}

}  // namespace mapdata
