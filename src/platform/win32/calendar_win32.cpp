// The calendar clock, alone in its unit: the test build of the program links a
// unit of its own that defines CalendarSeconds (tests/support/test_clock_win32.cpp),
// and the linker then takes nothing from this one. Anything else defined here
// would be pulled in beside that definition and clash with it.
#include <ctime>

#include "platform/platform.h"

namespace platform {

int64_t CalendarSeconds() {
  return static_cast<int64_t>(std::time(nullptr));
}

}  // namespace platform
