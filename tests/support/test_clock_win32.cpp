// The calendar of the program's test build, in place of the platform's: tests
// that must see hours pass set FLOWTAB_TEST_CLOCK="<start>:<rate>", which starts
// it at <start> seconds since 1970 and moves it <rate> seconds per real second.
// It moves in whole real seconds, so with a rate that is a multiple of 60 and a
// start on a minute boundary every one-second tick falls on a minute boundary and
// does the minute work. Read once; without it, or with anything malformed, the
// real clock. The shipped program does not hold this unit and reads no such
// variable.
#include <windows.h>

#include <cstdlib>
#include <ctime>

#include "platform/platform.h"

namespace platform {
namespace {

struct TestClock {
  bool on = false;
  int64_t start = 0;
  int64_t rate = 0;
  uint64_t origin_ms = 0;
};

const TestClock& TestClockSetting() {
  static const TestClock clock = [] {
    TestClock setting;
    char text[64] = {};
    DWORD length = ::GetEnvironmentVariableA("FLOWTAB_TEST_CLOCK", text, sizeof text);
    if (length == 0 || length >= sizeof text) return setting;
    char* end = nullptr;
    long long start = std::strtoll(text, &end, 10);
    if (end == text || *end != ':') return setting;
    const char* rate_text = end + 1;
    long long rate = std::strtoll(rate_text, &end, 10);
    if (end == rate_text || *end != '\0' || start < 0 || rate < 1) return setting;
    setting = {true, start, rate, TickMilliseconds()};
    return setting;
  }();
  return clock;
}

}  // namespace

int64_t CalendarSeconds() {
  const TestClock& clock = TestClockSetting();
  if (clock.on)
    return clock.start +
           static_cast<int64_t>((TickMilliseconds() - clock.origin_ms) / 1000) * clock.rate;
  return static_cast<int64_t>(std::time(nullptr));
}

}  // namespace platform
