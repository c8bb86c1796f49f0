#include "resolver/host_hash.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

using resolver::FindHostByAddress;
using resolver::FindHostByName;
using resolver::HostAddress;
using resolver::HostEntry;
using resolver::HostStateOf;
using resolver::HostText;

// Addresses in packet order: the first octet in the lowest byte.
constexpr uint32_t Ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return a | (b << 8) | (c << 16) | (static_cast<uint32_t>(d) << 24);
}

class HostHash : public ::testing::Test {
 protected:
  void SetUp() override {
    // Other tests in the same process may have left entries behind (a Filter's
    // host rule queues its name); every test here starts from an empty table.
    resolver::StopResolver();
    ASSERT_TRUE(platform::StartSockets());
  }
  void TearDown() override {
    resolver::StopResolver();
    platform::StopSockets();
  }

  // Waits until the entry is done, up to limit_ms.
  static bool WaitDone(const HostEntry* entry, uint32_t limit_ms = 10000) {
    uint64_t start = platform::TickMilliseconds();
    while (HostStateOf(*entry) != resolver::kHostDone) {
      if (platform::TickMilliseconds() - start > limit_ms) return false;
      platform::SleepMilliseconds(5);
    }
    return true;
  }
};

TEST_F(HostHash, SameNameTwiceMakesOneEntryQueuedOnce) {
  HostEntry* first = FindHostByName("printer.invalid");
  HostEntry* second = FindHostByName("printer.invalid");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(resolver::QueuedHostCount(), 1);
  EXPECT_EQ(HostText(*first), "printer.invalid");
  EXPECT_EQ(HostAddress(*first), 0u);
  EXPECT_EQ(HostStateOf(*first), resolver::kHostNameWaiting);

  // Case counts: another spelling is another entry.
  HostEntry* other = FindHostByName("Printer.invalid");
  EXPECT_NE(other, first);
  EXPECT_EQ(resolver::QueuedHostCount(), 2);
}

TEST_F(HostHash, NamesAreStoredAndComparedAsTheirFirst63Characters) {
  const std::string prefix(63, 'a');
  HostEntry* entry = FindHostByName(prefix + "1234567");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(HostText(*entry), prefix);
  EXPECT_EQ(FindHostByName(prefix), entry);
  EXPECT_EQ(FindHostByName(prefix + "different tail"), entry);
  EXPECT_NE(FindHostByName(prefix.substr(0, 62)), entry);
  EXPECT_EQ(resolver::QueuedHostCount(), 2);
}

TEST_F(HostHash, AddressEntriesShowTheDottedAddress) {
  struct Case {
    uint32_t address;
    const char* text;
  };
  const Case cases[] = {
      {Ip(127, 0, 0, 1), "127.0.0.1"},
      {Ip(192, 168, 2, 1), "192.168.2.1"},
      {Ip(255, 255, 255, 255), "255.255.255.255"},
      {Ip(0, 0, 0, 0), "0.0.0.0"},
  };
  for (const Case& c : cases) {
    HostEntry* entry = FindHostByAddress(c.address);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(HostText(*entry), c.text);
    EXPECT_EQ(HostAddress(*entry), c.address);
    EXPECT_EQ(HostStateOf(*entry), resolver::kHostAddressWaiting);
    EXPECT_EQ(FindHostByAddress(c.address), entry);
  }
  EXPECT_EQ(resolver::QueuedHostCount(), 4);
  // The two tables are apart: the dotted text as a name is a new name entry.
  HostEntry* by_name = FindHostByName("127.0.0.1");
  EXPECT_NE(by_name, FindHostByAddress(Ip(127, 0, 0, 1)));
  EXPECT_EQ(HostStateOf(*by_name), resolver::kHostNameWaiting);
}

TEST_F(HostHash, LocalhostResolvesThroughTheSystem) {
  ASSERT_EQ(resolver::StartResolver(), 0);
  HostEntry* entry = FindHostByName("localhost");
  ASSERT_TRUE(WaitDone(entry));
  EXPECT_EQ(HostAddress(*entry), Ip(127, 0, 0, 1));
  EXPECT_EQ(HostText(*entry), "localhost");
}

// A stand-in for the system's lookups: only the names and addresses below exist.
std::atomic<int> g_lookups{0};
const std::string kLongName = std::string(80, 'x') + ".invalid";

std::vector<uint32_t> FakeNameLookup(const std::string& name) {
  ++g_lookups;
  if (name == "gateway.invalid") return {Ip(192, 0, 2, 1), Ip(192, 0, 2, 9)};
  return {};
}

std::string FakeAddressLookup(uint32_t address) {
  ++g_lookups;
  if (address == Ip(192, 0, 2, 2)) return "printer.invalid";
  if (address == Ip(192, 0, 2, 3)) return kLongName;
  return {};
}

TEST_F(HostHash, ResolverFillsEntriesOnceAndKeepsFailures) {
  g_lookups = 0;
  // Queued before the thread starts: its first wait must still find them.
  HostEntry* gateway = FindHostByName("gateway.invalid");
  HostEntry* missing = FindHostByName("no-such-host.invalid");
  HostEntry* printer = FindHostByAddress(Ip(192, 0, 2, 2));
  HostEntry* long_name = FindHostByAddress(Ip(192, 0, 2, 3));
  HostEntry* anonymous = FindHostByAddress(Ip(192, 0, 2, 4));
  ASSERT_EQ(resolver::StartResolver({FakeNameLookup, FakeAddressLookup}), 0);
  for (HostEntry* entry : {gateway, missing, printer, long_name, anonymous})
    ASSERT_TRUE(WaitDone(entry));

  EXPECT_EQ(HostAddress(*gateway), Ip(192, 0, 2, 1));  // the first address of the answer
  EXPECT_EQ(HostText(*gateway), "gateway.invalid");
  EXPECT_EQ(HostAddress(*missing), 0u);
  EXPECT_EQ(HostText(*missing), "no-such-host.invalid");
  EXPECT_EQ(HostText(*printer), "printer.invalid");
  EXPECT_EQ(HostAddress(*printer), Ip(192, 0, 2, 2));
  EXPECT_EQ(HostText(*long_name), kLongName.substr(0, 63));
  EXPECT_EQ(HostText(*anonymous), "192.0.2.4");
  EXPECT_EQ(g_lookups.load(), 5);

  // Finished entries, failed ones included, are found again and never re-queued.
  EXPECT_EQ(FindHostByName("no-such-host.invalid"), missing);
  EXPECT_EQ(FindHostByAddress(Ip(192, 0, 2, 4)), anonymous);
  EXPECT_EQ(resolver::QueuedHostCount(), 0);
  platform::SleepMilliseconds(50);
  EXPECT_EQ(g_lookups.load(), 5);

  // A lookup made while the thread waits wakes it.
  HostEntry* late = FindHostByName("gateway.invalid.");
  ASSERT_TRUE(WaitDone(late));
  EXPECT_EQ(HostAddress(*late), 0u);
  EXPECT_EQ(g_lookups.load(), 6);
}

// What a name server may answer for an address, and what the entry then shows:
// only a host name replaces the dotted address.
const struct {
  const char* answer;
  size_t bytes;
  const char* shown;
} kAnswers[] = {
    {"host-1.example_x.org", 20, "host-1.example_x.org"},
    {"evil\r\n01.01.2004 00:00: 10.0.0.1", 33, "192.0.2.101"},
    {"two words", 9, "192.0.2.102"},
    {"host:80 -> 10.0.0.1", 19, "192.0.2.103"},
    {"\0hidden", 7, "192.0.2.104"},
    {"tab\there", 8, "192.0.2.105"},
    {"caf\xe9", 4, "192.0.2.106"},
};

std::string HostileAddressLookup(uint32_t address) {
  const size_t i = (address >> 24) - 100;
  return i < std::size(kAnswers) ? std::string(kAnswers[i].answer, kAnswers[i].bytes)
                                 : std::string();
}

TEST_F(HostHash, OnlyAHostNameReplacesTheDottedAddress) {
  ASSERT_EQ(resolver::StartResolver({FakeNameLookup, HostileAddressLookup}), 0);
  for (size_t i = 0; i < std::size(kAnswers); ++i) {
    HostEntry* entry = FindHostByAddress(Ip(192, 0, 2, static_cast<uint8_t>(100 + i)));
    ASSERT_TRUE(WaitDone(entry));
    EXPECT_EQ(HostText(*entry), kAnswers[i].shown) << i;
  }
}

std::atomic<bool> g_slow_entered{false};
std::atomic<bool> g_slow_release{false};
std::atomic<bool> g_slow_returned{false};
std::atomic<bool> g_slow_thread_ended{false};

// Tells when the thread that ran the slow lookup has ended.
platform::ThreadExitKey& SlowThreadKey() {
  static platform::ThreadExitKey key([](void*) { g_slow_thread_ended = true; });
  return key;
}

std::vector<uint32_t> SlowNameLookup(const std::string&) {
  SlowThreadKey().Set(&g_slow_thread_ended);
  g_slow_entered = true;
  for (int i = 0; i < 1000 && !g_slow_release; ++i) platform::SleepMilliseconds(10);
  g_slow_returned = true;
  return {Ip(192, 0, 2, 7)};
}

TEST_F(HostHash, StopEndsAResolverStuckInALookupAndFreesEverything) {
  g_slow_entered = false;
  g_slow_release = false;
  g_slow_returned = false;
  g_slow_thread_ended = false;
  ASSERT_EQ(resolver::StartResolver({SlowNameLookup, FakeAddressLookup}), 0);
  FindHostByName("slow.invalid");
  FindHostByName("queued-behind.invalid");
  for (int i = 0; i < 500 && !g_slow_entered; ++i) platform::SleepMilliseconds(10);
  ASSERT_TRUE(g_slow_entered);

  // The stop returns with the lookup still under way: the thread was ended, or
  // left behind where that cannot be done.
  resolver::StopResolver();
  EXPECT_FALSE(g_slow_returned);
  EXPECT_FALSE(g_slow_thread_ended);
  // Where the thread could not be ended it wakes now to freed entries; it must
  // leave them alone (the address sanitizer build catches it if it does not) and
  // end by itself.
  g_slow_release = true;
#ifndef _WIN32
  for (int i = 0; i < 500 && !g_slow_thread_ended; ++i) platform::SleepMilliseconds(10);
  EXPECT_TRUE(g_slow_returned);
  EXPECT_TRUE(g_slow_thread_ended) << "the thread left behind did not end";
#endif

  EXPECT_EQ(resolver::QueuedHostCount(), 0);
  HostEntry* fresh = FindHostByName("slow.invalid");
  EXPECT_EQ(HostStateOf(*fresh), resolver::kHostNameWaiting);
  EXPECT_EQ(resolver::QueuedHostCount(), 1);

  // And a new start works after an abandoned thread.
  ASSERT_EQ(resolver::StartResolver({FakeNameLookup, FakeAddressLookup}), 0);
  ASSERT_TRUE(WaitDone(fresh));
  EXPECT_EQ(HostAddress(*fresh), 0u);
}

}  // namespace
