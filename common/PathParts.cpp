/*
 * Takes the text after the last '/' as the base name, and the base name's text after its last dot,
 * lowered byte by byte.
 */
#include "common/PathParts.h"

#include <cctype>

namespace common {

std::string BaseName(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string LowerExtension(std::string_view path, LeadingDot leading_dot) {
  const std::string base = BaseName(path);
  const std::size_t dot = base.rfind('.');
  // ".png" gives "" with kNoExtension and "png" with kExtension, and "a." gives "".
  if (dot == std::string::npos || (dot == 0 && leading_dot == LeadingDot::kNoExtension)) return "";
  std::string extension = base.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

}  // namespace common
