#include "filters/published_pointer.h"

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

// A thread's slot is given back when the thread ends. The key holds the slot
// number plus 1 and is all the exit function reads.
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

platform::ThreadExitKey& SlotKey() {
  static platform::ThreadExitKey key(ReleaseSlot);
  if (!key.IsValid()) std::abort();
  return key;
}

}  // namespace

int ClaimReader() {
  platform::ThreadExitKey& key = SlotKey();
  for (;;) {
    for (int i = 0; i < kReaderSlotCount; ++i) {
      bool expected = false;
      if (g_claimed[i].compare_exchange_strong(expected, true, std::memory_order_acquire)) {
        key.Set(reinterpret_cast<void*>(static_cast<intptr_t>(i) + 1));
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
