#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "filters/filter_matching.h"
#include "filters/published_pointer.h"

namespace {

using namespace filters;

// An object that says when it has been freed, to catch readers that outlive it.
struct Tracked {
  explicit Tracked(int v) : value(v) {}
  ~Tracked() { value = -1; }
  int value;
};

TEST(PublishedPointer, ReadersNeverSeeAFreedObject) {
  PublishedPointer<Tracked> cell;
  cell.Publish(std::make_unique<Tracked>(0));
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  // More readers than slots: the last ones wait for a slot until others end.
  std::vector<std::thread> readers;
  for (int t = 0; t < kReaderSlotCount + 6; ++t) {
    readers.emplace_back([&, t] {
      int last = 0;
      do {
        const Tracked* object = cell.Acquire();
        int v = object->value;
        std::this_thread::yield();
        // Values only grow, and an object keeps its value while it is held.
        if (v < last || object->value != v) bad.fetch_add(1);
        last = v;
        if (t % 2 == 0) cell.Release();
      } while (!stop.load(std::memory_order_relaxed));
    });
  }
  for (int i = 1; i <= 3000; ++i) {
    cell.Publish(std::make_unique<Tracked>(i));
    // Readers hold one object each at most.
    if (cell.RetiredCount() > kReaderSlotCount) bad.fetch_add(1);
  }
  stop.store(true);
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(bad.load(), 0);
  // Ended threads hold nothing.
  EXPECT_EQ(cell.Reclaim(), 0);
}

TEST(PublishedPointer, AHeldObjectStaysUntilItsReaderMovesOn) {
  PublishedPointer<Tracked> cell;
  cell.Publish(std::make_unique<Tracked>(1));
  std::atomic<int> phase{0};
  std::thread reader([&] {
    const Tracked* held = cell.Acquire();
    phase.store(1);
    while (phase.load() != 2) std::this_thread::yield();
    EXPECT_EQ(held->value, 1);
    EXPECT_EQ(cell.Acquire()->value, 2);  // moving on lets go of the old one
    phase.store(3);
    while (phase.load() != 4) std::this_thread::yield();
  });
  while (phase.load() != 1) std::this_thread::yield();
  cell.Publish(std::make_unique<Tracked>(2));
  EXPECT_EQ(cell.RetiredCount(), 1);
  phase.store(2);
  while (phase.load() != 3) std::this_thread::yield();
  EXPECT_EQ(cell.Reclaim(), 0);
  cell.Publish(std::make_unique<Tracked>(3));
  EXPECT_EQ(cell.RetiredCount(), 1);  // the reader still holds 2
  phase.store(4);
  reader.join();
  EXPECT_EQ(cell.Reclaim(), 0);  // its end let go of it
}

// Capture threads classify while the user-interface thread rebuilds, replaces the
// live list and changes the local side; no byte may be lost or counted twice.
TEST(FilterEngineThreads, CountsStayExactWhileTheUserInterfaceRepublishes) {
  ResetFilterEngine();
  uint32_t self = 0x0A01A8C0;  // 192.168.1.10
  SetLocalAddresses(&self, 1);
  Filter all = NewFilterTemplate("All");
  LiveFilters().Append(all);
  base::LocalTimeSnapshot now;
  now.weekday = 2;
  RebuildActiveFilters(now);

  static std::atomic<uint64_t> details_lines{0};
  SetDetailsSink([](const DetailsFilter& filter, const capture::Packet&) {
    if (filter.name == "All") details_lines.fetch_add(1, std::memory_order_relaxed);
  });

  constexpr int kThreads = 4;
  constexpr int kPackets = 20000;
  // Every capture thread goes on until the user interface has republished a few
  // times, however fast it is, so that the two always overlap.
  constexpr int kMinimumRounds = 4;
  std::atomic<int> rounds{0};
  std::atomic<uint64_t> classified{0};
  std::atomic<int> running{kThreads};
  std::vector<std::thread> capture;
  for (int t = 0; t < kThreads; ++t) {
    capture.emplace_back([&, t] {
      uint8_t frame[34] = {};
      capture::Packet p;
      p.length = 100;
      const uint8_t source[4] = {192, 168, 1, 10};
      const uint8_t destination[4] = {203, 0, 113, static_cast<uint8_t>(t)};
      std::memcpy(p.source, source, 4);
      std::memcpy(p.destination, destination, 4);
      p.protocol = 6;
      p.frame = frame;
      p.frame_bytes = sizeof(frame);
      uint64_t sent = 0;
      for (; sent < kPackets || rounds.load() < kMinimumRounds; ++sent) ClassifyPacket(p);
      classified.fetch_add(sent);
      ReleaseActiveSnapshot();
      running.fetch_sub(1);
    });
  }
  int round = 0;
  while (running.load() > 0) {
    // A fresh live list each round: the same "All" (sharing its counter) and a
    // new Filter that comes and goes.
    base::GrowableArray<Filter> replacement;
    replacement.Append(all);
    Filter extra = DefaultInternetFilter();
    extra.config.name = "Extra";
    if (round % 2 == 0) replacement.Append(extra);
    LiveFilters() = std::move(replacement);
    now.minute = static_cast<uint16_t>(round % 60);
    RebuildActiveFilters(now);
    uint32_t addresses[2] = {self, 0x01020304u + static_cast<uint32_t>(round)};
    SetLocalAddresses(addresses, 1 + round % 2);
    SetDetailsRecording(round % 3 == 0);
    ++round;
    rounds.store(round);
  }
  for (std::thread& t : capture) t.join();
  SetDetailsRecording(false);

  const uint64_t expected = classified.load() * 100;
  EXPECT_EQ(all.HourCounter(), (base::TrafficCounter{expected, expected}));
  EXPECT_LE(details_lines.load(), classified.load());
  EXPECT_EQ(ReclaimSnapshots(), 0);
  ResetFilterEngine();
}

}  // namespace
