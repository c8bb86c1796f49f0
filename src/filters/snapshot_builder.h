// Builds the snapshot capture threads classify against from the live Filters, on
// the user-interface thread.
#pragma once

#include <memory>

#include "base/growable_array.h"
#include "base/local_time.h"
#include "filters/active_snapshot.h"

namespace filters {

// The Filters of live active at now (at most kMaxActiveFilters), prepared for
// matching against local. Before the first rebuild (rebuilt false) none is active.
// Host rules still without an address get one more lookup here.
std::unique_ptr<ActiveSnapshot> BuildSnapshot(base::GrowableArray<Filter>& live,
                                              const base::LocalTimeSnapshot& now,
                                              const LocalSide& local, bool rebuilt);

}  // namespace filters
