#include "filters/published_pointer.h"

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

class ReaderSlot {
 public:
  ~ReaderSlot() {
    if (index_ < 0) return;
    {
      std::lock_guard<std::mutex> lock(RegistryLock());
      for (HazardTable* table : g_tables)
        if (table != nullptr) table->hazards[index_].store(nullptr, std::memory_order_release);
    }
    t_reader = -1;
    g_claimed[index_].store(false, std::memory_order_release);
  }
  int Index() {
    while (index_ < 0) {
      for (int i = 0; i < kReaderSlotCount && index_ < 0; ++i) {
        bool expected = false;
        if (g_claimed[i].compare_exchange_strong(expected, true, std::memory_order_acquire))
          index_ = i;
      }
      // More reader threads than slots: wait until one of them ends.
      if (index_ < 0) platform::SleepMilliseconds(1);
    }
    return index_;
  }

 private:
  int index_ = -1;
};

thread_local ReaderSlot t_slot;

}  // namespace

int ClaimReader() {
  t_reader = t_slot.Index();
  return t_reader;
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
