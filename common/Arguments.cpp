#include "common/Arguments.h"

#include <string_view>
#include <vector>

#include "common/Strings.h"

namespace common {

namespace {

std::string program_path;
std::vector<std::string> arguments;

bool IsSeparator(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

// The DOS command tail was one text cut at runs of control characters and
// blanks; an argv element with a blank inside therefore gives two arguments.
void SplitElement(std::string_view element) {
  std::size_t i = 0;
  while (i < element.size()) {
    while (i < element.size() && IsSeparator(element[i])) ++i;
    const std::size_t start = i;
    while (i < element.size() && !IsSeparator(element[i])) ++i;
    if (i > start) {
      arguments.emplace_back(element.substr(start, std::min(i - start, kMaxStringLength)));
    }
  }
}

}  // namespace

void InitArguments(int argc, char** argv) {
  arguments.clear();
  program_path = argc > 0 && argv[0] ? std::string(argv[0]).substr(0, kMaxStringLength) : "";
  for (int i = 1; i < argc; ++i) {
    if (argv[i]) SplitElement(argv[i]);
  }
}

int ArgCount() {
  return static_cast<int>(arguments.size());
}

std::string ArgText(int index) {
  if (index == 0) return program_path;
  if (index < 1 || index > ArgCount()) return {};
  return arguments[static_cast<std::size_t>(index - 1)];
}

}  // namespace common
