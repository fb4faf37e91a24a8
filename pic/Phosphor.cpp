/*
 * Maps each phosphor to the RGB of its lit pixels and parses the colour setting's text, in any
 * case.
 */
#include "pic/Phosphor.h"

#include <string_view>

#include "common/Strings.h"

using common::ToUpperText;

namespace pic {

Rgb LitColour(Phosphor phosphor) {
  switch (phosphor) {
    case Phosphor::kGreen:
      return {0x33, 0xFF, 0x33};
    case Phosphor::kAmber:
      return {0xFF, 0xB0, 0x00};
    case Phosphor::kWhite:
      // White shares the final return with any value outside the enum.
      break;
  }
  return {0xFF, 0xFF, 0xFF};
}

bool ReadColourSetting(const char* value, Phosphor& colour, std::string& message) {
  // A missing or empty value counts as success and leaves the caller's colour as it was.
  if (value == nullptr || *value == '\0') return true;
  const std::string upper = ToUpperText(value);
  if (upper == "WHITE") {
    colour = Phosphor::kWhite;
  } else if (upper == "GREEN") {
    colour = Phosphor::kGreen;
  } else if (upper == "AMBER") {
    colour = Phosphor::kAmber;
  } else {
    // A long value is cut: the message stays one line.
    message = std::string(kColourSetting) + ": \"" +
              std::string(std::string_view(value).substr(0, 60)) +
              "\" is not white, green or amber";
    return false;
  }
  return true;
}

}  // namespace pic
