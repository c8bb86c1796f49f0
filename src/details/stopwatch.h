// The stopwatch's arithmetic: volumes since Start or Reset from the Filters' hour
// counters against their snapshots, and the rates, on 32-bit wrapping tick counts.
#pragma once

#include <cstdint>
#include <string>

#include "base/growable_array.h"
#include "base/traffic_counter.h"
#include "filters/filter_record.h"

namespace details {

struct StopwatchState {
  base::TrafficCounter totals;
  base::TrafficCounter previous_totals;
  base::TrafficCounter current_rates;  // bytes per second, as every rate
  base::TrafficCounter maximum_rates;
  base::TrafficCounter average_rates;
  uint32_t start_tick = 0;  // milliseconds of the system's tick count
  uint32_t last_tick = 0;
  bool running = false;
};

// Copies every Filter's hour counter into its stopwatch snapshot.
void TakeStopwatchSnapshot(base::GrowableArray<filters::Filter>& live);

// The volume since the snapshot of the Filters of chosen whose Stopwatch selection
// is set. chosen may be an edited copy of live: a Filter's counter and snapshot
// are then those of the live Filter it was copied from (they share their counter),
// and its own for a Filter not in live yet.
base::TrafficCounter StopwatchTotals(const base::GrowableArray<filters::Filter>& chosen,
                                     const base::GrowableArray<filters::Filter>& live);

// Start while stopped: start and last tick at now, running. Totals restart from
// the new snapshot at the next tick; the maximum and previous totals are kept.
void StartStopwatch(StopwatchState& state, uint32_t now);
// Every value zero and both ticks at now; running stays as it was.
void ResetStopwatch(StopwatchState& state, uint32_t now);
// One tick at now with the totals read now; the elapsed milliseconds.
uint32_t TickStopwatch(StopwatchState& state, uint32_t now, base::TrafficCounter totals);

// "hh:mm:ss" of elapsed milliseconds, the hours counted modulo 24.
std::string FormatElapsed(uint32_t elapsed_ms);

}  // namespace details
