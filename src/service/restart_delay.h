// How long the service waits before it starts the program again after it ended
// unexpectedly: short at first, doubling while it keeps failing, so that a program
// that cannot start does not spin; back to short once it has run a while.
#pragma once

#include <cstdint>

namespace service {

inline constexpr uint32_t kFirstRestartDelayMs = 1000;
inline constexpr uint32_t kLongestRestartDelayMs = 60000;
// A run this long counts as a good one.
inline constexpr uint64_t kSteadyRunMs = 60000;

// previous_ms: the wait before the run that just ended, 0 when none came before.
// ran_ms: how long that run lasted (0 when the program could not be started).
inline uint32_t NextRestartDelay(uint32_t previous_ms, uint64_t ran_ms) {
  if (previous_ms == 0 || ran_ms >= kSteadyRunMs) return kFirstRestartDelayMs;
  return previous_ms >= kLongestRestartDelayMs / 2 ? kLongestRestartDelayMs : previous_ms * 2;
}

}  // namespace service
