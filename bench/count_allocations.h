// Counts the allocations made through operator new between a start and a stop.
#pragma once

#include <cstdint>

namespace bench {

void StartCountingAllocations();
// The number of allocations since the start.
uint64_t StopCountingAllocations();

}  // namespace bench
