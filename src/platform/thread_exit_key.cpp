// Both builds have POSIX threads (the Windows toolchain uses its posix thread
// model), so one implementation serves.
#include <pthread.h>

#include "platform/platform.h"

namespace platform {

// Through a thread-specific key's destructor: with the Windows toolchain's emulated
// TLS, a thread_local object's storage is already freed when its destructor runs.
ThreadExitKey::ThreadExitKey(void (*at_exit)(void* value)) {
  pthread_key_t key;
  valid_ = ::pthread_key_create(&key, at_exit) == 0;
  key_ = static_cast<uintptr_t>(key);
}

void ThreadExitKey::Set(void* value) {
  if (valid_) ::pthread_setspecific(static_cast<pthread_key_t>(key_), value);
}

}  // namespace platform
