#include "flikka/platform/Phosphor.h"

namespace platform {

Rgb LitColour(Phosphor phosphor) {
  switch (phosphor) {
    case Phosphor::kGreen:
      return {0x33, 0xFF, 0x33};
    case Phosphor::kAmber:
      return {0xFF, 0xB0, 0x00};
    case Phosphor::kWhite:
      break;
  }
  return {0xFF, 0xFF, 0xFF};
}

int LitPaletteIndex(Phosphor phosphor) {
  switch (phosphor) {
    case Phosphor::kGreen:
      return 83;  // 5F FF 5F
    case Phosphor::kAmber:
      return 214;  // FF AF 00
    case Phosphor::kWhite:
      break;
  }
  return 231;  // FF FF FF
}

}  // namespace platform
