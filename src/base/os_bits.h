// The operating-system bits some tables and lists are chosen by.
#pragma once

#include <cstdint>

namespace base {

// Operating-system bits from the version information.
enum class OsPlatform { kWindows9x, kWindowsNt };
uint32_t OperatingSystemBits(OsPlatform platform, uint32_t major, uint32_t minor);
inline constexpr uint32_t kOsNtFamily = 0x78;
inline constexpr uint32_t kOsOlderThanXp = 0x1B;  // 95, 98, NT 4, 2000

}  // namespace base
