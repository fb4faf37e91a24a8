// A list line from memory, cleaned and cut to its base name as the converter
// does, then resolved against a small directory of case-variant names.

#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/FileNames.h"
#include "common/Strings.h"
#include "mapdata/ListNames.h"
#include "mapdata/OutputName.h"

using common::kMaxStringLength;
using common::ResolveFileName;
using common::ShortString;
using mapdata::CleanRawName;
using mapdata::CutToBaseName;
using mapdata::OutputFileName;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/list-names-XXXXXX";
  if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) std::abort();
  mkdir("Maps", 0755);
  mkdir("maps", 0755);
  for (const char* name : {"Maps/Europe.zm1", "Maps/EUROPE.ZM1", "maps/asia.ZM1", "WORLD.ZM1"}) {
    FILE* file = std::fopen(name, "w");
    if (file) std::fclose(file);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A list line holds at most 255 characters and no line end.
  std::string_view line(reinterpret_cast<const char*>(data), size);
  line = line.substr(0, line.find_first_of("\r\n\x1A"));
  ShortString name(line, kMaxStringLength);
  CleanRawName(name);
  const std::string_view cleaned = name.View();
  assert(cleaned.find(' ') == std::string_view::npos);
  assert(cleaned.empty() || (cleaned[0] != '\t'));
  for (char c : cleaned) assert(!(c >= 'a' && c <= 'z'));
  CutToBaseName(name);
  const std::string_view base = name.View();
  const std::size_t separator = base.find_last_of("/\\");
  assert(base.find('.', separator == std::string_view::npos ? 0 : separator + 1) ==
         std::string_view::npos);
  const std::string input = OutputFileName(base, ".ZM1");
  const std::string output = OutputFileName(base, ".ZM2");
  assert(input.size() <= kMaxStringLength && output.size() <= kMaxStringLength);
  const std::string path = ResolveFileName(input);
  // Resolving only respells components: the separators stay where they were.
  assert(path.size() <= input.size() + 1 || input.empty());
  ResolveFileName(output);
  return 0;
}
