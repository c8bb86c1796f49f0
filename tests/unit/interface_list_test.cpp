/*
 * Tests filling and titling the adapter list, and the notification thread of a driver session,
 * with fakes in place of the driver and the registry. The list and title tests build a list, hand
 * it to one function and read the entries back. The session tests share a fixture that opens a
 * fake driver and installs callbacks. Those callbacks report through global atomics, which the
 * fixture resets; a test signals the driver's change event and polls a counter or flag until the
 * notice shows.
 */
#include "capture/interface_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "capture/interface_titles.h"
#include "fake_network_driver.h"

using capture::Interface;
using capture::InterfaceList;
using testing_support::FakeNetworkDriver;
using testing_support::MakeAdapter;

TEST(InterfaceList, AppendTakesTheAdapterListAsTheDriverGivesIt) {
  auto owner = std::make_shared<FakeNetworkDriver>();
  FakeNetworkDriver& driver = *owner;
  // Forty adapters are offered for 32 places, with handles from 100 upwards, so the last one kept
  // is number 31 with handle 131.
  for (int i = 0; i < 40; ++i)
    driver.adapters.push_back(MakeAdapter("\\DEVICE\\{" + std::to_string(i) + "}", 100 + i,
                                          static_cast<uint8_t>(i),
                                          i == 1 ? capture::kMediumWan : capture::kMedium8023));
  driver.adapters[2].name = std::string(300, 'x');  // longer than the list's field

  InterfaceList list;
  ASSERT_EQ(capture::AppendInterfaces(owner, list), 0);
  ASSERT_EQ(list.Count(), capture::kMaxInterfaces);  // the list has room for 32
  EXPECT_STREQ(list[0].name, "\\DEVICE\\{0}");
  EXPECT_EQ(list[31].adapter_handle, 131u);
  EXPECT_EQ(list[5].mac_address[5], 5);
  EXPECT_TRUE(list[1].IsWan());
  EXPECT_FALSE(list[0].IsWan());
  EXPECT_EQ(std::string(list[2].name), std::string(255, 'x'));
  EXPECT_EQ(list[0].title[0], 0);
  EXPECT_EQ(list[3].driver.get(), &driver);
  // Each entry has its own clear event, shared by copies of the record.
  ASSERT_NE(list[0].capture, list[1].capture);
  EXPECT_FALSE(list[0].capture->packet_event.Wait(0));
  Interface copy = list[0];
  EXPECT_EQ(copy.capture, list[0].capture);

  driver.fail_list = true;
  EXPECT_EQ(capture::AppendInterfaces(owner, list), -1);
}

namespace {

// An entry matches a DescriptionWith of the same tail because both put 0x02 first. The middle
// address bytes and the title keep the defaults of Interface.
Interface EntryWith(const std::string& name, uint8_t address_tail) {
  Interface entry;
  std::snprintf(entry.name, sizeof(entry.name), "%s", name.c_str());
  entry.mac_address[0] = 0x02;
  entry.mac_address[5] = address_tail;
  return entry;
}

capture::AdapterDescription DescriptionWith(const std::string& text, uint8_t address_tail) {
  capture::AdapterDescription description;
  description.description = text;
  description.address[0] = 0x02;
  description.address[5] = address_tail;
  description.address_bytes = 6;
  return description;
}

// Holds full key path, then value name, then text. Lookups are exact, including case, unlike those
// of the real registry.
class FakeRegistry : public capture::RegistryReader {
 public:
  std::map<std::string, std::map<std::string, std::string>> keys;

  bool ReadText(const std::string& key, const std::string& value, std::string& text) override {
    auto found = keys.find(key);
    if (found == keys.end()) return false;
    auto entry = found->second.find(value);
    if (entry == found->second.end()) return false;
    text = entry->second;
    return true;
  }
  // Numbers the direct children of key in the map's sorted order and skips deeper paths. With the
  // cards set up below, index 0 gives "1" and index 2 gives "3"; index 3 returns false.
  bool SubkeyName(const std::string& key, uint32_t index, std::string& name) override {
    // The added backslash keeps a sibling such as NetworkCards2 from matching NetworkCards.
    std::string prefix = key + "\\";
    uint32_t seen = 0;
    for (const auto& [path, values] : keys) {
      if (path.compare(0, prefix.size(), prefix) != 0) continue;
      if (path.find('\\', prefix.size()) != std::string::npos) continue;
      if (seen++ == index) {
        name = path.substr(prefix.size());
        return true;
      }
    }
    return false;
  }
};

const std::string kConnections =
    "SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\";
const std::string kCards = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards";

}  // namespace

TEST(InterfaceTitles, DescriptionOfTheFirstAdapterWithTheSameAddress) {
  InterfaceList list;
  list.Append(EntryWith("\\DEVICE\\{A}", 1));
  list.Append(EntryWith("\\DEVICE\\{B}", 1));  // same address as the first
  list.Append(EntryWith("\\DEVICE\\{C}", 9));  // no adapter record
  // Both entries with tail 1 take the first of the two matching records, so the order of the
  // records decides the title.
  capture::AssignTitlesByAddress(
      list, {DescriptionWith("Ethernet one", 1), DescriptionWith("Ethernet one again", 1),
             DescriptionWith(std::string(400, 'd'), 9)});
  EXPECT_STREQ(list[0].title, "Ethernet one");
  EXPECT_STREQ(list[1].title, "Ethernet one");
  EXPECT_EQ(std::string(list[2].title), std::string(259, 'd'));  // cut to the field
}

TEST(InterfaceTitles, RegistryByOperatingSystem) {
  FakeRegistry registry;
  registry.keys["SYSTEM\\CurrentControlSet\\Services\\Class\\Net\\0001"]["DriverDesc"] =
      "Dial-Up Adapter";
  registry.keys[kCards + "\\1"]["ServiceName"] = "Other";
  registry.keys[kCards + "\\1"]["Title"] = "[1] Other card";
  // This card sorts between two complete ones, so the search for el90x1 has to pass over it and go
  // on to card 3.
  registry.keys[kCards + "\\2"]["Title"] = "[2] no service name";
  registry.keys[kCards + "\\3"]["ServiceName"] = "el90x1";
  registry.keys[kCards + "\\3"]["Title"] = "[3] 3Com EtherLink";
  registry.keys[kConnections + "{GUID-1}\\Connection"]["Name"] = "Local Area Connection";
  registry.keys[kConnections + "NdisWanIp\\Connection"]["Name"] = "Dial-up";

  // os_bits is a set of bits, and combinations matter: 120 is 8 + 16 + 32 + 64 and still takes the
  // connection name, not the card title that 8 alone gives. An empty title means that no matching
  // key was found.
  struct Case {
    uint32_t os_bits;
    const char* name;
    const char* title;
  } cases[] = {
      {1, "0001", "Dial-Up Adapter"},
      {4, "0001", "Dial-Up Adapter"},
      {2, "0002", ""},
      {8, "\\Device\\EL90X1", "[3] 3Com EtherLink"},
      {8, "\\Device\\Missing", ""},
      {16, "\\DEVICE\\{GUID-1}", "Local Area Connection"},
      {120, "\\DEVICE\\NdisWanIp", "Dial-up"},
      {32, "\\DEVICE\\{GUID-2}", ""},
      // The pcap library's device names put a prefix before the GUID.
      {32, "\\Device\\NPF_{GUID-1}", "Local Area Connection"},
      // An unknown member of the 9x family goes by the newer systems' rules.
      {7, "\\DEVICE\\{GUID-1}", "Local Area Connection"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new list for each case, since a title left from an earlier case would be kept.
    InterfaceList list;
    list.Append(EntryWith(c.name, 0));
    capture::AssignTitlesFromRegistry(list, c.os_bits, registry);
    EXPECT_STREQ(list[0].title, c.title);
  }

  // A dial-up adapter without a connection name still gets the WAN title; entries
  // with a title keep it.
  registry.keys.erase(kConnections + "NdisWanIp\\Connection");
  InterfaceList list;
  list.Append(EntryWith("\\DEVICE\\NDISWANIP", 0));
  list.Append(EntryWith("\\DEVICE\\{GUID-1}", 0));
  // The registry does hold a name for this GUID, so an overwrite would show up as Local Area
  // Connection.
  std::snprintf(list[1].title, sizeof(list[1].title), "%s", "From the IP helper");
  capture::AssignTitlesFromRegistry(list, 32, registry);
  EXPECT_STREQ(list[0].title, "WAN Network Interface");
  EXPECT_STREQ(list[1].title, "From the IP helper");
}

namespace {

// Atomic because the notification thread writes while the test thread reads. This one counts
// finished notices; g_notice_entered tells that one has begun.
std::atomic<int> g_notices{0};
std::atomic<int> g_refreshes{0};
std::atomic<int> g_slow_notice_ms{0};
std::atomic<bool> g_notice_entered{false};
std::atomic<bool> g_hold_notice{false};
std::atomic<int> g_later_notices{0};

// Which flag the end of the thread that delivered a notice sets: each test points
// it at its own, so that threads of earlier tests ending late set theirs.
std::atomic<std::atomic<bool>*> g_exit_flag{nullptr};
// The key is made on first use and shared by later calls. The flag given to Set is written when
// the thread ends, so it must outlive that thread.
platform::ThreadExitKey& NoticeThreadKey() {
  static platform::ThreadExitKey key(
      [](void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true); });
  return key;
}

// The exit flag is registered first and the count raised last. With a delay or a hold set, a test
// can therefore find g_notice_entered true while g_notices has not moved yet.
void CountNotice() {
  if (std::atomic<bool>* flag = g_exit_flag.load()) NoticeThreadKey().Set(flag);
  g_notice_entered.store(true);
  if (int ms = g_slow_notice_ms.load()) platform::SleepMilliseconds(ms);
  // A notice held until the test lets it go, for at most ten seconds.
  for (int i = 0; i < 1000 && g_hold_notice.load(); ++i) platform::SleepMilliseconds(10);
  g_notices.fetch_add(1);
}
// Has its own counter so that a held CountNotice finishing late cannot pass for a notice of the
// next session.
void CountLaterNotice() {
  g_later_notices.fetch_add(1);
}
void CountRefresh() {
  g_refreshes.fetch_add(1);
}

class Session : public ::testing::Test {
 protected:
  void SetUp() override {
    g_notices.store(0);
    g_refreshes.store(0);
    g_slow_notice_ms.store(0);
    g_notice_entered.store(false);
    g_hold_notice.store(false);
    g_later_notices.store(0);
    g_exit_flag.store(nullptr);
    capture::SetAdapterChangeCallback(CountNotice);
    capture::SetLocalAddressRefresh(CountRefresh);
    auto driver = std::make_unique<FakeNetworkDriver>();
    driver->adapters = {MakeAdapter("\\DEVICE\\{A}", 1), MakeAdapter("\\DEVICE\\{B}", 2)};
    driver_ = driver.get();
    ASSERT_TRUE(capture::OpenNetworkDriver(std::move(driver)));
  }
  void TearDown() override {
    // Tests that close the session themselves reach this too, so a second close has to work. The
    // callbacks stay set until the close has dealt with a running notice.
    capture::CloseNetworkDriver();
    capture::SetAdapterChangeCallback(nullptr);
    capture::SetLocalAddressRefresh(nullptr);
  }
  FakeNetworkDriver* driver_ = nullptr;
};

// Polls for up to about three seconds, 300 waits of 10 ms. The result is an equality test, so
// waiting for 1 and finding 2 fails.
bool WaitFor(const std::atomic<int>& counter, int value) {
  for (int i = 0; i < 300 && counter.load() < value; ++i) platform::SleepMilliseconds(10);
  return counter.load() == value;
}

bool WaitFor(const std::atomic<bool>& flag) {
  for (int i = 0; i < 300 && !flag.load(); ++i) platform::SleepMilliseconds(10);
  return flag.load();
}

}  // namespace

TEST_F(Session, EnumerationRebuildsTheListAndRefreshesAddresses) {
  ASSERT_EQ(capture::EnumerateInterfaces(), 0);
  ASSERT_EQ(capture::Interfaces().Count(), 2);
  EXPECT_EQ(capture::Interfaces()[1].driver.get(), capture::Session());
  ASSERT_EQ(capture::EnumerateInterfaces(), 0);  // from scratch, not appended
  EXPECT_EQ(capture::Interfaces().Count(), 2);
  EXPECT_EQ(g_refreshes.load(), 2);

  // A failed enumeration leaves the list empty instead of keeping the old entries, and skips the
  // address refresh.
  driver_->fail_list = true;
  EXPECT_EQ(capture::EnumerateInterfaces(), -1);
  EXPECT_EQ(capture::Interfaces().Count(), 0);
  EXPECT_EQ(g_refreshes.load(), 2);
}

TEST_F(Session, AdapterChangeReachesTheCallbackUntilClosed) {
  ASSERT_NE(driver_->change_event, nullptr);
  driver_->change_event->Set();
  ASSERT_TRUE(WaitFor(g_notices, 1));
  // Signalled again after the first notice was counted, because an event keeps no count and two
  // quick signals could give one notice.
  driver_->change_event->Set();
  ASSERT_TRUE(WaitFor(g_notices, 2));

  // A notice being delivered when the session closes is let finish, and then the
  // thread ends by itself: the close waits for it rather than leaving it behind.
  static std::atomic<bool> thread_ended;
  thread_ended.store(false);
  g_exit_flag.store(&thread_ended);
  // Still true from the earlier notices; without the reset the wait below would return before the
  // third one began.
  g_notice_entered.store(false);
  g_slow_notice_ms.store(300);
  driver_->change_event->Set();
  ASSERT_TRUE(WaitFor(g_notice_entered));
  capture::CloseNetworkDriver();
  EXPECT_EQ(g_notices.load(), 3);
  EXPECT_TRUE(thread_ended.load()) << "the notification thread was not waited for";
  EXPECT_EQ(capture::Session(), nullptr);
}

TEST_F(Session, ASessionAfterAStuckNoticeGetsNoticesAgain) {
  // A notice that outlasts the close's limit: its thread is ended or left behind,
  // and the close returns with the notice unfinished.
  g_hold_notice.store(true);
  driver_->change_event->Set();
  ASSERT_TRUE(WaitFor(g_notice_entered));
  capture::CloseNetworkDriver();
  // CountNotice raises the count after the hold, so 0 shows that the close returned before the
  // notice was done.
  EXPECT_EQ(g_notices.load(), 0);

  // The next session starts a notification thread of its own and delivers.
  capture::SetAdapterChangeCallback(CountLaterNotice);
  auto driver = std::make_unique<FakeNetworkDriver>();
  FakeNetworkDriver* fake = driver.get();
  ASSERT_TRUE(capture::OpenNetworkDriver(std::move(driver)));
  ASSERT_NE(fake->change_event, nullptr);
  fake->change_event->Set();
  EXPECT_TRUE(WaitFor(g_later_notices, 1));
  g_hold_notice.store(false);
}

TEST_F(Session, RunsWithoutNoticesWhenTheDriverRefusesTheEvent) {
  capture::CloseNetworkDriver();
  auto driver = std::make_unique<FakeNetworkDriver>();
  driver->fail_change_event = true;
  FakeNetworkDriver* fake = driver.get();
  ASSERT_TRUE(capture::OpenNetworkDriver(std::move(driver)));
  EXPECT_EQ(fake->change_event, nullptr);
  // A null driver is refused, and the session that was open until then is gone afterwards.
  EXPECT_FALSE(capture::OpenNetworkDriver(std::unique_ptr<capture::NetworkDriver>()));
  EXPECT_EQ(capture::Session(), nullptr);
}
