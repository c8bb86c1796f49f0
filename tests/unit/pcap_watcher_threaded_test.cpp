// The pcap driver's threads on a stand-in library (fake_pcap_library.cpp) whose
// calls the test can hold up: a thread stuck in the library past the stop limit is
// left behind and must finish on what it owns, also once the driver is gone.
#include <gtest/gtest.h>

#include <memory>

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
