/*
 * Rewrites a list line's name in place: each function reads the name through View and writes the
 * result back with Assign.
 */
#include "mapdata/ListNames.h"

#include <string_view>

using common::ShortString;
using common::ToUpperText;

namespace mapdata {

void CleanRawName(ShortString& name) {
  std::string_view text = name.View();
  const std::size_t start = text.find_first_not_of(" \t");
  // A line of only blanks and tabs leaves an empty view, so the name becomes empty.
  text = start == std::string_view::npos ? std::string_view() : text.substr(start);
  text = text.substr(0, text.find(' '));
  name.Assign(ToUpperText(text));
}

void CutToBaseName(ShortString& name) {
  const std::string_view text = name.View();
  const std::size_t separator = text.find_last_of("/\\");
  const std::size_t base_start = separator == std::string_view::npos ? 0 : separator + 1;
  // Searching only from base_start keeps any dot in the directory part, such as the one in "..",
  // and a name without a dot is left unchanged.
  const std::size_t dot = text.find('.', base_start);
  if (dot != std::string_view::npos) name.Assign(text.substr(0, dot));
}

}  // namespace mapdata
