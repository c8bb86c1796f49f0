// Which record an edited copy stands for. Copies of a record keep its identity; a
// record made new (a default one, one read from a file) gets one of its own, so
// the main dialog can put an edited list back over the live one record by record
// whatever was added, deleted or moved in between.
#pragma once

#include <atomic>
#include <cstdint>

namespace base {

inline uint64_t NewRecordIdentity() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

// An identity for a record compared as a whole with ==: two records of the same
// contents are equal whatever they stand for, so this field always compares equal.
struct RecordIdentity {
  uint64_t value = NewRecordIdentity();
  bool operator==(const RecordIdentity&) const { return true; }
};

}  // namespace base
