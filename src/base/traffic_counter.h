// Byte counts of one direction pair: upload first, then download, wherever they
// stand in a record or file.
#pragma once

#include <atomic>
#include <cstdint>

namespace base {

struct TrafficCounter {
  uint64_t upload = 0;
  uint64_t download = 0;
  bool operator==(const TrafficCounter&) const = default;
};

// A counter that capture threads add to while the user-interface thread reads it,
// or copies and zeroes it, without a lock. Each half is exact; a copy-and-zero
// takes each half in one indivisible step, so no byte is lost or counted twice.
class AtomicTrafficCounter {
 public:
  void AddUpload(uint64_t bytes) { upload_.fetch_add(bytes, std::memory_order_relaxed); }
  void AddDownload(uint64_t bytes) { download_.fetch_add(bytes, std::memory_order_relaxed); }
  TrafficCounter Load() const {
    return {upload_.load(std::memory_order_relaxed), download_.load(std::memory_order_relaxed)};
  }
  void Store(TrafficCounter value) {
    upload_.store(value.upload, std::memory_order_relaxed);
    download_.store(value.download, std::memory_order_relaxed);
  }
  TrafficCounter Exchange(TrafficCounter value) {
    return {upload_.exchange(value.upload, std::memory_order_relaxed),
            download_.exchange(value.download, std::memory_order_relaxed)};
  }
  TrafficCounter TakeAndZero() { return Exchange({}); }

 private:
  std::atomic<uint64_t> upload_{0};
  std::atomic<uint64_t> download_{0};
};

}  // namespace base
