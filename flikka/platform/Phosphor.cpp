#include "flikka/platform/Phosphor.h"

namespace platform {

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
