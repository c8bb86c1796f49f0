#include "filters/published_pointer.h"

#include <pthread.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "platform/platform.h"

namespace filters::published_detail {

namespace {

constexpr int kMaxTables = 16;

std::atomic<bool> g_claimed[kReaderSlotCount];

std::mutex& RegistryLock() {
  static std::mutex lock;
  return lock;
}
HazardTable* g_tables[kMaxTables];

// A thread's slot is given back by a thread-specific key's destructor rather than
// by a thread_local object's: with the Windows toolchain's emulated TLS, such an
// object's storage is freed before its destructor runs. The key holds the slot
// number plus 1 and is all the destructor reads.
void ReleaseSlot(void* value) {
  int index = static_cast<int>(reinterpret_cast<intptr_t>(value)) - 1;
  if (index < 0 || index >= kReaderSlotCount) return;
  {
    std::lock_guard<std::mutex> lock(RegistryLock());
    for (HazardTable* table : g_tables)
      if (table != nullptr) table->hazards[index].store(nullptr, std::memory_order_release);
  }
  g_claimed[index].store(false, std::memory_order_release);
}

pthread_key_t SlotKey() {
  static pthread_key_t key = [] {
    pthread_key_t k;
    if (pthread_key_create(&k, ReleaseSlot) != 0) std::abort();
    return k;
  }();
  return key;
}

}  // namespace

int ClaimReader() {
  pthread_key_t key = SlotKey();
  for (;;) {
    for (int i = 0; i < kReaderSlotCount; ++i) {
      bool expected = false;
      if (g_claimed[i].compare_exchange_strong(expected, true, std::memory_order_acquire)) {
        pthread_setspecific(key, reinterpret_cast<void*>(static_cast<intptr_t>(i) + 1));
        t_reader = i;
        return i;
      }
    }
    // More reader threads than slots: wait until one of them ends.
    platform::SleepMilliseconds(1);
  }
}

void Register(HazardTable* table) {
  std::lock_guard<std::mutex> lock(RegistryLock());
  for (HazardTable*& slot : g_tables) {
    if (slot == nullptr) {
      slot = table;
      return;
    }
  }
  // More tables than room: such a table's hazards are not cleared when a thread
  // ends; its objects are then freed on the slot's next use, or with the table.
}

void Unregister(HazardTable* table) {
  std::lock_guard<std::mutex> lock(RegistryLock());
  for (HazardTable*& slot : g_tables)
    if (slot == table) slot = nullptr;
}

}  // namespace filters::published_detail
