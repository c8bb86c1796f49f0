// The pcap driver's threads on a stand-in library (fake_pcap_library.cpp) whose
// calls the test can hold up: a thread stuck in the library past the stop limit is
// left behind and must finish on what it owns, also once the driver is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "base/crc32.h"
#include "capture/capture_thread.h"
#include "capture/interface_list.h"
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
  ASSERT_TRUE(driver->SetCaptureMode(adapter, capture::kCaptureModeLocal));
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
    counts = reinterpret_cast<void (*)(uint32_t*)>(library.Symbol("fake_traffic_counts"));
    set_gone = reinterpret_cast<void (*)(bool)>(library.Symbol("fake_traffic_set_gone"));
    clear = reinterpret_cast<void (*)()>(library.Symbol("fake_traffic_clear"));
    if (!queue || !set_dropped || !opening || !counts || !set_gone || !clear) return false;
    clear();
    return true;
  }
  uint32_t Delivered() {
    uint32_t values[2];
    counts(values);
    return values[0];
  }
  uint32_t Reads() {
    uint32_t values[2];
    counts(values);
    return values[1];
  }
  platform::SharedLibrary library;
  bool loaded = library.Open(FLOWTAB_FAKE_PCAP_TRAFFIC);
  void (*queue)(uint32_t) = nullptr;
  void (*set_dropped)(uint32_t) = nullptr;
  void (*opening)(int*) = nullptr;
  void (*counts)(uint32_t*) = nullptr;
  void (*set_gone)(bool) = nullptr;
  void (*clear)() = nullptr;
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

// Nothing arrives: the watcher sits in one read of the library, and nothing wakes
// it or the reader, however long the device stays idle. The first packet after
// the silence still sets the event.
TEST(PcapDriverThreads, AnIdleDeviceWakesNothing) {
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
  platform::SleepMilliseconds(20);
  const uint32_t reads = fake.Reads();
  platform::SleepMilliseconds(300);
  EXPECT_EQ(fake.Reads(), reads);
  EXPECT_LE(reads, 1u);
  EXPECT_FALSE(packets.Wait(0));

  fake.queue(1);
  EXPECT_TRUE(packets.Wait(5000));
  uint8_t buffer[capture::kReceiveBufferBytes];
  EXPECT_EQ(driver.ReadPackets(adapter, buffer, 1), 1);
  ASSERT_TRUE(driver.ReleaseAdapter(adapter));
}

namespace {

// What the capture thread handed on, checked for gaps and repeats as it comes.
std::atomic<uint32_t> g_counted{0};
std::atomic<uint32_t> g_out_of_order{0};

void CountInOrder(const capture::Interface&, const capture::Packet& packet) {
  uint32_t number;
  std::memcpy(&number, packet.frame + 14 + 28, 4);
  if (number != g_counted.load(std::memory_order_relaxed)) g_out_of_order.fetch_add(1);
  g_counted.fetch_add(1);
}

bool WaitForCount(uint32_t count) {
  for (int i = 0; i < 2000 && g_counted.load() < count; ++i) platform::SleepMilliseconds(5);
  return g_counted.load() >= count;
}

}  // namespace

// The capture thread on the library while traffic streams: a stop (what Quit
// does), a reopening of the device for promiscuous mode, and the device going away
// each fall while the ring holds packets. Every packet the library handed over is
// counted once and in order, and what the library has not handed over waits there
// for the next start.
TEST(PcapDriverThreads, StopsReopeningsAndRemovalLoseAndDoubleNothing) {
  TrafficLibrary fake;
  ASSERT_TRUE(fake.loaded && fake.Open()) << "cannot load " << FLOWTAB_FAKE_PCAP_TRAFFIC;
  auto driver = std::make_shared<capture::PcapDriver>();
  ASSERT_TRUE(driver->Open(FLOWTAB_FAKE_PCAP_TRAFFIC));
  capture::FreeInterfaces();
  ASSERT_EQ(capture::AppendInterfaces(driver, capture::Interfaces()), 0);
  ASSERT_EQ(capture::Interfaces().Count(), 1);
  const uint32_t adapter = capture::Interfaces()[0].adapter_handle;
  capture::MonitoredInterfaces monitored;
  monitored.count = 1;
  monitored.ids[0] = base::Crc32("fake0");
  const uint32_t first = fake.Delivered();
  g_counted.store(first);
  g_out_of_order.store(0);
  capture::SetPacketSink(CountInOrder);

  constexpr uint32_t kPackets = 400000;
  fake.queue(kPackets);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    capture::StartMonitoring(monitored);
    ASSERT_TRUE(WaitForCount(g_counted.load() + 2000));
    // Mid-stream the device is opened again in promiscuous mode.
    ASSERT_TRUE(driver->SetCaptureMode(adapter, capture::kCaptureModeAll));
    ASSERT_TRUE(WaitForCount(g_counted.load() + 2000));
    capture::StopAllCapture();
    EXPECT_EQ(g_counted.load(), fake.Delivered());
  }
  EXPECT_LT(fake.Delivered() - first, kPackets) << "the stops fell after the stream";

  // The device goes away with the rest of the stream still to come out of it.
  fake.set_gone(true);
  capture::StartMonitoring(monitored);
  EXPECT_TRUE(WaitForCount(first + kPackets));
  capture::StopAllCapture();
  EXPECT_EQ(g_counted.load(), first + kPackets);
  EXPECT_EQ(fake.Delivered(), first + kPackets);
  EXPECT_EQ(g_out_of_order.load(), 0u);

  capture::SetPacketSink(nullptr);
  capture::FreeInterfaces();
  fake.clear();
}
