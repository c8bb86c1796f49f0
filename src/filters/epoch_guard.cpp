#include "filters/epoch_guard.h"

namespace filters {

// Each slot holds 0 while its thread reads nothing, else the epoch at which the
// thread's section began. One cache line per slot keeps readers from sharing one.
struct alignas(64) ReaderSlot {
  std::atomic<uint64_t> epoch{0};
  std::atomic<bool> claimed{false};
};

namespace {

ReaderSlot g_slots[kReaderSlotCount];
// Readers of threads that found no free slot; while any is running nothing is freed.
std::atomic<uint64_t> g_shared_readers{0};
std::atomic<uint64_t> g_epoch{1};

// The calling thread's slot, claimed on its first section and given back when the
// thread ends. Null when all slots are taken.
class ThreadSlot {
 public:
  ~ThreadSlot() {
    if (slot_ != nullptr) slot_->claimed.store(false, std::memory_order_release);
  }
  ReaderSlot* Get() {
    if (!tried_) {
      tried_ = true;
      for (ReaderSlot& s : g_slots) {
        bool expected = false;
        if (s.claimed.compare_exchange_strong(expected, true, std::memory_order_acquire)) {
          slot_ = &s;
          break;
        }
      }
    }
    return slot_;
  }
  int depth = 0;

 private:
  ReaderSlot* slot_ = nullptr;
  bool tried_ = false;
};

thread_local ThreadSlot t_slot;

}  // namespace

ReadSection::ReadSection() {
  ThreadSlot& mine = t_slot;
  outermost_ = mine.depth++ == 0;
  if (!outermost_) return;
  slot_ = mine.Get();
  if (slot_ != nullptr) {
    // The acquire pairs with AdvanceEpoch: a section that sees epoch e also sees
    // everything published before e began. The exchange orders the slot's store
    // before the pointer load that follows (a plain store could pass it).
    uint64_t epoch = g_epoch.load(std::memory_order_acquire);
    slot_->epoch.exchange(epoch, std::memory_order_seq_cst);
  } else {
    g_shared_readers.fetch_add(1, std::memory_order_seq_cst);
  }
}

ReadSection::~ReadSection() {
  ThreadSlot& mine = t_slot;
  --mine.depth;
  if (!outermost_) return;
  if (slot_ != nullptr) {
    slot_->epoch.store(0, std::memory_order_release);
  } else {
    g_shared_readers.fetch_sub(1, std::memory_order_release);
  }
}

namespace epoch_detail {

uint64_t AdvanceEpoch() {
  return g_epoch.fetch_add(1, std::memory_order_seq_cst) + 1;
}

bool NoReaderBefore(uint64_t epoch) {
  if (g_shared_readers.load(std::memory_order_seq_cst) != 0) return false;
  for (ReaderSlot& s : g_slots) {
    uint64_t e = s.epoch.load(std::memory_order_seq_cst);
    if (e != 0 && e < epoch) return false;
  }
  return true;
}

}  // namespace epoch_detail

}  // namespace filters
