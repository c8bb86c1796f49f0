/*
 * Holds the process-wide alert and notification lists, each constructed on first use and handed
 * out by reference, and ties watched Filters to live ones.
 */
#include "alerts/alert_list.h"

#include "filters/filter_matching.h"

namespace alerts {

base::GrowableArray<Alert>& AlertList() {
  static base::GrowableArray<Alert> list;
  return list;
}

base::GrowableArray<Notification>& NotificationList() {
  static base::GrowableArray<Notification> list;
  return list;
}

void ResolveWatchedFilters() {
  const auto& filters = filters::LiveFilters();
  for (Alert& alert : AlertList()) {
    for (int w = 0; w < alert.config.watched_count && w < kMaxWatchedFilters; ++w) {
      WatchedFilter& watched = alert.config.watched[w];
      // Cleared before the search, so an index left from an earlier Filter list cannot survive a
      // failed match.
      watched.filter_index = -1;
      for (int f = 0; f < filters.Count(); ++f) {
        if (filters[f].config.name == watched.filter_name) {
          watched.filter_index = f;
          break;
        }
      }
    }
  }
}

}  // namespace alerts
