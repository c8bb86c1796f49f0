// Waiting for a worker thread from the user-interface thread: in 10 ms steps,
// handling window messages between steps so the program's windows keep painting,
// and ending the thread forcibly when it does not finish within the limit.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace base {

// The message pump called between steps; the Win32 application installs
// Application::PumpMessages here. Null (the default, and in native tests) pumps
// nothing.
void SetMessagePump(void (*pump)());

// True when the thread ended within limit_ms; false when it had to be terminated.
bool WaitForThread(platform::Thread& thread, uint32_t limit_ms);

}  // namespace base
