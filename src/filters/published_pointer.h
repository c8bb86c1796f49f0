// Lock-free publication of immutable snapshots. The owner thread publishes a new
// object with one atomic swap; readers (capture threads) take the current one with
// Acquire, which costs two plain loads while the object has not changed. Each
// reader thread keeps a hazard: the object it acquired last, which is not freed
// until that thread acquires another one, releases it, or ends. So a retired object
// is deleted only once no reader can still use it, and an idle reader holds at most
// one object alive.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace filters {

// Reader threads that can hold objects at the same time; a further thread waits in
// its first Acquire until one of them has ended.
inline constexpr int kReaderSlotCount = 64;

namespace published_detail {

struct HazardTable {
  std::atomic<const void*> hazards[kReaderSlotCount] = {};
};

// The calling thread's reader slot, claimed on its first call and given back, with
// its hazards cleared in every table, when the thread ends.
int ClaimReader();
// The slot once claimed; a plain thread-local read.
inline thread_local int t_reader = -1;
inline int ThisReader() {
  int reader = t_reader;
  return reader >= 0 ? reader : ClaimReader();
}
// Tables whose hazards an ending thread clears.
void Register(HazardTable* table);
void Unregister(HazardTable* table);

}  // namespace published_detail

template <typename T>
class PublishedPointer {
 public:
  PublishedPointer() { published_detail::Register(&table_); }
  PublishedPointer(const PublishedPointer&) = delete;
  PublishedPointer& operator=(const PublishedPointer&) = delete;
  // Only when no reader can use the objects any more.
  ~PublishedPointer() {
    published_detail::Unregister(&table_);
    delete current_.load(std::memory_order_relaxed);
    for (const T* object : retired_) delete object;
  }

  // Readers, any thread: the current object (null before the first Publish). It
  // stays valid until this thread's next Acquire or Release here, or its end.
  const T* Acquire() {
    std::atomic<const void*>& hazard = table_.hazards[published_detail::ThisReader()];
    const void* held = hazard.load(std::memory_order_relaxed);
    const T* now = current_.load(std::memory_order_acquire);
    while (now != held) {
      // The store must be visible before the check below reads the pointer again;
      // the owner reads the hazards only after it has swapped the pointer, so it
      // either sees this hazard or this check sees its new object.
      hazard.store(now, std::memory_order_seq_cst);
      held = now;
      now = current_.load(std::memory_order_seq_cst);
    }
    return now;
  }
  // Readers: lets go of what this thread acquired last.
  void Release() {
    table_.hazards[published_detail::ThisReader()].store(nullptr, std::memory_order_release);
  }

  // The owner thread only.
  const T* Current() const { return current_.load(std::memory_order_relaxed); }
  void Publish(std::unique_ptr<T> next) {
    const T* old = current_.exchange(next.release(), std::memory_order_seq_cst);
    if (old != nullptr) retired_.push_back(old);
    Reclaim();
  }
  // Deletes the retired objects no reader holds; returns how many are kept.
  int Reclaim() {
    size_t kept = 0;
    for (const T* object : retired_) {
      bool held = false;
      for (auto& hazard : table_.hazards)
        if (hazard.load(std::memory_order_seq_cst) == object) held = true;
      if (held)
        retired_[kept++] = object;
      else
        delete object;
    }
    retired_.resize(kept);
    return static_cast<int>(kept);
  }
  int RetiredCount() const { return static_cast<int>(retired_.size()); }

 private:
  std::atomic<const T*> current_{nullptr};
  std::vector<const T*> retired_;
  published_detail::HazardTable table_;
};

}  // namespace filters
