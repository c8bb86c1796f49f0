#include "base/os_bits.h"

namespace base {

uint32_t OperatingSystemBits(OsPlatform platform, uint32_t major, uint32_t minor) {
  if (platform == OsPlatform::kWindows9x) {
    if (major == 4 && minor == 0) return 1;
    if (major == 4 && minor == 10) return 2;
    if (major == 4 && minor == 90) return 4;
    return 7;
  }
  if (major == 4) return 8;
  if (major == 5 && minor == 0) return 16;
  if (major == 5 && minor == 1) return 32;
  if (major == 5 && minor == 2) return 64;
  return 120;
}

}  // namespace base
