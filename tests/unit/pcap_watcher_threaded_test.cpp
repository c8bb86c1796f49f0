// The pcap driver's threads on a stand-in library (fake_pcap_library.cpp) whose
// calls the test can hold up: a thread stuck in the library past the stop limit is
// left behind and must finish on what it owns, also once the driver is gone.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "capture/pcap_driver.h"
#include "platform/platform.h"

namespace {

enum Call { kRead = 1, kListing = 2 };

// The stand-in's own controls, through a second handle on the same library.
class FakeLibrary {
 public:
  bool Open() {
    return library_.Open(FLOWTAB_FAKE_PCAP) && Bind(hold_, "fake_pcap_hold") &&
           Bind(wait_held_, "fake_pcap_wait_held") && Bind(release_, "fake_pcap_release") &&
           Bind(counts_, "fake_pcap_counts");
  }
  void Hold(Call kind) { hold_(kind); }
  bool WaitHeld(Call kind) { return wait_held_(kind, 5000); }
  void Release() { release_(); }

  struct Counts {
    int opened, closed, listed, freed;
  };
  Counts Now() {
    int values[4];
    counts_(values);
    return {values[0], values[1], values[2], values[3]};
  }
  // Waits up to five seconds for every handle and listing to be given back.
  Counts WhenAllBack() {
    Counts counts = Now();
    for (int i = 0; i < 500 && (counts.closed < counts.opened || counts.freed < counts.listed);
         ++i) {
      platform::SleepMilliseconds(10);
      counts = Now();
    }
    return counts;
  }

 private:
  template <typename Function>
  bool Bind(Function& function, const char* name) {
    function = reinterpret_cast<Function>(library_.Symbol(name));
    return function != nullptr;
  }

  platform::SharedLibrary library_;
  void (*hold_)(int) = nullptr;
  bool (*wait_held_)(int, int) = nullptr;
  void (*release_)() = nullptr;
  void (*counts_)(int*) = nullptr;
};

}  // namespace

TEST(PcapDriverThreads, ThreadsStuckInTheLibraryOutliveTheDriverSafely) {
  FakeLibrary fake;
  ASSERT_TRUE(fake.Open()) << "cannot load " << FLOWTAB_FAKE_PCAP;
  const FakeLibrary::Counts before = fake.Now();
  // Short stop limits, so that leaving a thread behind takes little time.
  auto driver = std::make_unique<capture::PcapDriver>(100);
  ASSERT_TRUE(driver->Open(FLOWTAB_FAKE_PCAP));
  capture::AdapterList list;
  ASSERT_TRUE(driver->ListAdapters(list));
  ASSERT_EQ(capture::GetAdapterCount(list), 1);
  const uint32_t adapter = capture::GetAdapterEntry(list, 0).handle;

  // A watcher stuck in a read is left behind by the close; its handle stays open
  // under it, and the device opens again beside it.
  platform::Event packets(true);
  fake.Hold(kRead);
  ASSERT_TRUE(driver->SetPacketEvent(adapter, &packets));
  ASSERT_TRUE(fake.WaitHeld(kRead));
  ASSERT_TRUE(driver->SetPacketEvent(adapter, nullptr));
  EXPECT_EQ(fake.Now().closed, before.closed);
  ASSERT_TRUE(driver->SetPacketEvent(adapter, &packets)) << driver->LastError();
  EXPECT_EQ(fake.Now().opened, before.opened + 2);

  // The adapter-change watcher stuck in a device listing.
  platform::Event changes(true);
  fake.Hold(kListing);
  ASSERT_TRUE(driver->SetAdapterChangeEvent(&changes));
  ASSERT_TRUE(fake.WaitHeld(kListing));

  // The driver goes while both are stuck; then their calls return. They finish
  // on their own hold of the library, the adapter and the opening: every handle
  // is closed and every listing freed, and nothing freed is touched (the
  // sanitizer builds see to that).
  driver.reset();
  fake.Release();
  FakeLibrary::Counts after = fake.WhenAllBack();
  EXPECT_EQ(after.opened, before.opened + 2);
  EXPECT_EQ(after.closed, after.opened);
  EXPECT_EQ(after.freed, after.listed);
  EXPECT_FALSE(changes.Wait(0));
}

namespace {

// The traffic stand-in's controls.
struct TrafficLibrary {
  bool Open() {
    queue = reinterpret_cast<void (*)(uint32_t)>(library.Symbol("fake_traffic_queue"));
    set_dropped = reinterpret_cast<void (*)(uint32_t)>(library.Symbol("fake_traffic_set_dropped"));
    opening = reinterpret_cast<void (*)(int*)>(library.Symbol("fake_traffic_opening"));
    return queue && set_dropped && opening;
  }
  platform::SharedLibrary library;
  bool loaded = library.Open(FLOWTAB_FAKE_PCAP_TRAFFIC);
  void (*queue)(uint32_t) = nullptr;
  void (*set_dropped)(uint32_t) = nullptr;
  void (*opening)(int*) = nullptr;
};

// The sequence number the stand-in put behind the UDP header.
uint32_t SequenceNumber(const uint8_t* receive_buffer) {
  uint32_t number;
  std::memcpy(&number, receive_buffer + capture::kReceiveHeaderBytes + 14 + 28, 4);
  return number;
}

}  // namespace

// Far more packets than the hand-off ring holds, taken by a reader that starts
// late and reads in batches the way the capture thread does: the watcher waits
// for room instead of dropping, so every packet arrives, once and in order.
// The device opens in steps with a large kernel buffer, and the library's drops
// add up over openings.
TEST(PcapDriverThreads, BatchesCarryEveryPacketInOrderAndDropsAddUp) {
  TrafficLibrary fake;
  ASSERT_TRUE(fake.loaded && fake.Open()) << "cannot load " << FLOWTAB_FAKE_PCAP_TRAFFIC;
  capture::PcapDriver driver;
  ASSERT_TRUE(driver.Open(FLOWTAB_FAKE_PCAP_TRAFFIC));
  capture::AdapterList list;
  ASSERT_TRUE(driver.ListAdapters(list));
  const uint32_t adapter = capture::GetAdapterEntry(list, 0).handle;

  platform::Event packets(true);
  ASSERT_TRUE(driver.SetPacketEvent(adapter, &packets)) << driver.LastError();
  ASSERT_TRUE(driver.SetCaptureMode(adapter, capture::kCaptureModeLocal));
  int opening[2];
  fake.opening(opening);
  EXPECT_GE(opening[0], 16 << 20);
  EXPECT_EQ(opening[1], 1);

  constexpr uint32_t kPackets = 50000;
  fake.queue(kPackets);
  platform::SleepMilliseconds(50);  // the ring fills up meanwhile
  constexpr int kBatch = 64;
  std::vector<uint8_t> buffers(kBatch * capture::kReceiveBufferBytes);
  uint32_t expected = 0;
  bool in_order = true;
  uint64_t deadline = platform::TickMilliseconds() + 20000;
  while (expected < kPackets && platform::TickMilliseconds() < deadline) {
    if (!packets.Wait(100)) continue;
    packets.Reset();
    int read;
    while ((read = driver.ReadPackets(adapter, buffers.data(), kBatch)) > 0) {
      for (int i = 0; i < read; ++i) {
        if (SequenceNumber(buffers.data() + i * capture::kReceiveBufferBytes) != expected)
          in_order = false;
        ++expected;
      }
    }
  }
  EXPECT_EQ(expected, kPackets);
  EXPECT_TRUE(in_order);
  EXPECT_EQ(driver.ReadPackets(adapter, buffers.data(), kBatch), 0);

  // Each opening counts from 0; the driver keeps the sum, read at each close.
  fake.set_dropped(7);
  ASSERT_TRUE(driver.ReleaseAdapter(adapter));
  uint64_t dropped = 0;
  ASSERT_TRUE(driver.QueryDroppedPackets(adapter, dropped));
  EXPECT_EQ(dropped, 7u);
  fake.set_dropped(0);
  ASSERT_TRUE(driver.SetPacketEvent(adapter, &packets)) << driver.LastError();
  fake.set_dropped(5);
  ASSERT_TRUE(driver.ReleaseAdapter(adapter));
  ASSERT_TRUE(driver.QueryDroppedPackets(adapter, dropped));
  EXPECT_EQ(dropped, 12u);
}
