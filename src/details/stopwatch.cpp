#include "details/stopwatch.h"

#include <cstdio>

namespace details {

namespace {

const filters::Filter* SameTrafficClass(const filters::Filter& filter,
                                        const base::GrowableArray<filters::Filter>& live) {
  for (const filters::Filter& candidate : live)
    if (candidate.shared == filter.shared) return &candidate;
  return nullptr;
}

uint64_t RateOf(uint64_t grown, uint64_t previous, uint32_t milliseconds) {
  if (grown <= previous) return 0;
  return (grown - previous) * 1000 / milliseconds;
}

}  // namespace

void TakeStopwatchSnapshot(base::GrowableArray<filters::Filter>& live) {
  for (filters::Filter& filter : live) filter.stopwatch_snapshot = filter.HourCounter();
}

base::TrafficCounter StopwatchTotals(const base::GrowableArray<filters::Filter>& chosen,
                                     const base::GrowableArray<filters::Filter>& live) {
  base::TrafficCounter totals;
  for (const filters::Filter& filter : chosen) {
    if (!filter.config.selected_stopwatch) continue;
    const filters::Filter* counted = SameTrafficClass(filter, live);
    if (counted == nullptr) counted = &filter;
    const base::TrafficCounter counter = counted->HourCounter();
    // Unsigned on purpose: an hour close lowers counter and snapshot together, and
    // the difference stays the volume since the snapshot even when it wraps.
    totals.upload += counter.upload - counted->stopwatch_snapshot.upload;
    totals.download += counter.download - counted->stopwatch_snapshot.download;
  }
  return totals;
}

void StartStopwatch(StopwatchState& state, uint32_t now) {
  state.start_tick = now;
  state.last_tick = now;
  state.running = true;
}

void ResetStopwatch(StopwatchState& state, uint32_t now) {
  const bool running = state.running;
  state = StopwatchState{};
  state.start_tick = now;
  state.last_tick = now;
  state.running = running;
}

uint32_t TickStopwatch(StopwatchState& state, uint32_t now, base::TrafficCounter totals) {
  // Never a division by zero, even for two ticks within one millisecond.
  if (now == state.last_tick) --state.last_tick;
  if (now == state.start_tick) --state.start_tick;
  const uint32_t elapsed = now - state.start_tick;
  const uint32_t since_last = now - state.last_tick;
  state.previous_totals = state.totals;
  state.totals = totals;
  state.current_rates.download =
      RateOf(state.totals.download, state.previous_totals.download, since_last);
  state.current_rates.upload =
      RateOf(state.totals.upload, state.previous_totals.upload, since_last);
  if (state.current_rates.download > state.maximum_rates.download)
    state.maximum_rates.download = state.current_rates.download;
  if (state.current_rates.upload > state.maximum_rates.upload)
    state.maximum_rates.upload = state.current_rates.upload;
  state.average_rates.download = state.totals.download * 1000 / elapsed;
  state.average_rates.upload = state.totals.upload * 1000 / elapsed;
  state.last_tick = now;
  return elapsed;
}

std::string FormatElapsed(uint32_t elapsed_ms) {
  char text[16];
  std::snprintf(text, sizeof(text), "%02u:%02u:%02u", elapsed_ms / 3600000 % 24,
                elapsed_ms / 60000 % 60, elapsed_ms / 1000 % 60);
  return text;
}

}  // namespace details
