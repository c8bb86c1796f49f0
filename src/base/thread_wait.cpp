/*
 * Alternates short joins with calls of the installed pump until the thread ends or the limit
 * passes.
 */
#include "base/thread_wait.h"

#include <atomic>

namespace base {
namespace {
std::atomic<void (*)()> g_pump{nullptr};
}  // namespace

void SetMessagePump(void (*pump)()) {
  g_pump.store(pump);
}

bool WaitForThread(platform::Thread& thread, uint32_t limit_ms) {
  uint64_t start = platform::TickMilliseconds();
  for (;;) {
    if (thread.Join(10)) return true;
    if (auto pump = g_pump.load()) pump();
    if (platform::TickMilliseconds() - start >= limit_ms) break;
  }
  // One last look, since the thread may have ended while the pump ran.
  if (thread.Join(0)) return true;
  thread.Terminate();
  return false;
}

}  // namespace base
