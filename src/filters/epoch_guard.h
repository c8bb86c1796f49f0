// Lock-free publication of immutable snapshots. Readers (capture threads) enter a
// ReadSection and load the current pointer; the owner thread publishes a new
// object and the old one is deleted only once no section that might have loaded
// it is still running. The reader side never allocates, never blocks and costs one
// exchange on the thread's own cache line plus two plain stores.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace filters {

// Readers with a slot of their own; further threads share one counter instead.
inline constexpr int kReaderSlotCount = 64;

// While a ReadSection lives on a thread, nothing retired after it began is freed.
// Sections nest: only the outermost one counts.
class ReadSection {
 public:
  ReadSection();
  ~ReadSection();
  ReadSection(const ReadSection&) = delete;
  ReadSection& operator=(const ReadSection&) = delete;

 private:
  struct ReaderSlot* slot_ = nullptr;
  bool outermost_ = false;
};

namespace epoch_detail {
// Starts a new epoch and returns it; every section that begins afterwards sees
// whatever was published before the call.
uint64_t AdvanceEpoch();
// True when no section that began before epoch is still running.
bool NoReaderBefore(uint64_t epoch);
}  // namespace epoch_detail

// One published object. Load() is for readers inside a ReadSection; Publish() and
// Reclaim() are for the single owner thread.
template <typename T>
class PublishedPointer {
 public:
  PublishedPointer() = default;
  PublishedPointer(const PublishedPointer&) = delete;
  PublishedPointer& operator=(const PublishedPointer&) = delete;
  // Only when no reader can run any more.
  ~PublishedPointer() {
    delete current_.load(std::memory_order_relaxed);
    for (Retired& r : retired_) delete r.object;
  }

  const T* Load() const { return current_.load(std::memory_order_seq_cst); }

  void Publish(std::unique_ptr<T> next) {
    T* old = current_.exchange(next.release(), std::memory_order_seq_cst);
    uint64_t epoch = epoch_detail::AdvanceEpoch();
    if (old != nullptr) retired_.push_back({old, epoch});
    Reclaim();
  }

  // Deletes the retired objects no reader can hold; returns how many are kept.
  int Reclaim() {
    size_t kept = 0;
    for (size_t i = 0; i < retired_.size(); ++i) {
      if (epoch_detail::NoReaderBefore(retired_[i].epoch)) {
        delete retired_[i].object;
      } else {
        retired_[kept++] = retired_[i];
      }
    }
    retired_.resize(kept);
    return static_cast<int>(kept);
  }

  int RetiredCount() const { return static_cast<int>(retired_.size()); }

 private:
  struct Retired {
    T* object;
    uint64_t epoch;  // sections that began at this epoch or later cannot hold object
  };
  std::atomic<T*> current_{nullptr};
  std::vector<Retired> retired_;
};

}  // namespace filters
