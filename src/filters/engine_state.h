// The filter engine's state, owned here and shared by its two halves: the
// user-interface thread's (engine_state.cpp: the live list, the local side, the
// rebuild and publication of snapshots, the details switches) and the capture
// threads' (filter_matching.cpp: classifying against the published snapshot).
// Nothing outside the filter engine includes this.
#pragma once

#include <atomic>

#include "base/growable_array.h"
#include "base/local_time.h"
#include "filters/active_snapshot.h"
#include "filters/filter_matching.h"
#include "filters/published_pointer.h"

namespace filters {

struct EngineState {
  // User-interface thread only.
  base::GrowableArray<Filter> live;
  LocalSide local;                    // copied into every snapshot
  base::LocalTimeSnapshot last_time;  // of the last rebuild
  bool rebuilt = false;               // until the first rebuild no Filter is active
  // Read by the capture threads.
  PublishedPointer<ActiveSnapshot> active;
  std::atomic<bool> recording{false};
  std::atomic<DetailsSink> sink{nullptr};
};

// The one engine of the process. Inline, since every classified batch reads it.
[[gnu::always_inline]] inline EngineState& State() {
  static EngineState state;
  return state;
}

}  // namespace filters
