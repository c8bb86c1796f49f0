#include "filters/filter_matching.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/ipv6_text.h"
#include "platform/platform.h"
#include "resolver/host_hash.h"

namespace {

using namespace filters;
using Octets = std::array<uint8_t, 4>;
using Mac = std::array<uint8_t, 6>;

constexpr uint32_t Ip(const Octets& o) {
  return o[0] | (o[1] << 8) | (o[2] << 16) | (static_cast<uint32_t>(o[3]) << 24);
}

const Octets kThis = {192, 168, 1, 10};       // this computer
const Octets kNeighbour = {192, 168, 1, 20};  // another computer of the local network
const Octets kRemote = {203, 0, 113, 7};
const Octets kRemote2 = {198, 51, 100, 1};
const Mac kMacA = {0x02, 0x00, 0x00, 0x00, 0x00, 0x0A};
const Mac kMacB = {0x02, 0x00, 0x00, 0x00, 0x00, 0x0B};

// A packet with its own small Ethernet frame: destination MAC, source MAC, IPv4.
struct TestPacket {
  std::array<uint8_t, 34> frame{};
  capture::Packet packet;

  TestPacket(const Octets& source, const Octets& destination, uint32_t length = 100,
             uint8_t protocol = 6, uint16_t source_port = 0, uint16_t destination_port = 0,
             const Mac& source_mac = kMacA, const Mac& destination_mac = kMacB) {
    std::memcpy(frame.data(), destination_mac.data(), 6);
    std::memcpy(frame.data() + 6, source_mac.data(), 6);
    frame[12] = 0x08;
    packet.length = length;
    std::memcpy(packet.source, source.data(), 4);
    std::memcpy(packet.destination, destination.data(), 4);
    packet.protocol = protocol;
    packet.source_port = source_port;
    packet.destination_port = destination_port;
    packet.frame = frame.data();
    packet.frame_bytes = static_cast<uint32_t>(frame.size());
  }
  // An IPv6 packet between two addresses given as text.
  TestPacket(const char* source, const char* destination, uint32_t length = 100,
             uint8_t protocol = 6, uint16_t source_port = 0, uint16_t destination_port = 0,
             const Mac& source_mac = kMacA, const Mac& destination_mac = kMacB)
      : TestPacket(Octets{}, Octets{}, length, protocol, source_port, destination_port, source_mac,
                   destination_mac) {
    frame[12] = 0x86;
    frame[13] = 0xDD;
    base::Ipv6Address a, b;
    EXPECT_TRUE(base::ParseIpv6(source, a) && base::ParseIpv6(destination, b));
    std::memcpy(packet.source, a.data(), 16);
    std::memcpy(packet.destination, b.data(), 16);
    packet.version = 6;
  }
  TestPacket(const TestPacket& other) : frame(other.frame), packet(other.packet) {
    packet.frame = frame.data();
  }
};

base::LocalTimeSnapshot At(uint16_t weekday, uint16_t hour, uint16_t minute) {
  base::LocalTimeSnapshot t;
  t.weekday = weekday;
  t.hour = hour;
  t.minute = minute;
  return t;
}

// This computer at kThis; the local network either only this computer (the
// first-start setting) or 192.168.1.*.
void SetLocal(bool whole_subnet) {
  uint32_t self = Ip(kThis);
  SetLocalAddresses(&self, 1);
  const uint8_t subnet[4] = {192, 168, 1, 0};
  const uint8_t subnet_mask[4] = {255, 255, 255, 0};
  const uint8_t exact_mask[4] = {255, 255, 255, 255};
  if (whole_subnet)
    SetLocalNetwork(subnet, subnet_mask);
  else
    SetLocalNetwork(kThis.data(), exact_mask);
}

class FilterEngine : public ::testing::Test {
 protected:
  void SetUp() override { ResetFilterEngine(); }
  void TearDown() override { ResetFilterEngine(); }

  // Makes filters the live list, all of them active.
  static void Activate(const std::vector<Filter>& filters) {
    LiveFilters().Clear();
    for (const Filter& f : filters) LiveFilters().Append(f);
    RebuildActiveFilters(At(1, 12, 0));
  }
};

// ---- Single rules ------------------------------------------------------------

TEST_F(FilterEngine, AddressRuleKinds) {
  SetLocal(true);
  struct Case {
    const char* what;
    AddressRule rule;
    Octets source, destination;
    int mask;
  } cases[] = {
      {"all", MakeAddressRule(kAddressAll), kRemote, kRemote2, 3},
      {"this computer as source", MakeAddressRule(kAddressThisComputer), kThis, kRemote, 1},
      {"this computer as destination", MakeAddressRule(kAddressThisComputer), kNeighbour, kThis, 2},
      {"this computer neither", MakeAddressRule(kAddressThisComputer), kNeighbour, kRemote, 0},
      {"range inside", MakeRangeRule({10, 0, 0, 5}, {10, 0, 1, 9}), {10, 0, 1, 7}, kRemote, 1},
      {"range octet by octet",
       MakeRangeRule({10, 0, 0, 5}, {10, 0, 1, 9}),
       {10, 0, 0, 200},
       {10, 0, 1, 2},
       0},
      {"range bounds inclusive",
       MakeRangeRule({10, 0, 0, 5}, {10, 0, 1, 9}),
       {10, 0, 0, 5},
       {10, 0, 1, 9},
       3},
      {"range with no address",
       MakeRangeRule({10, 0, 0, 5}, {10, 0, 1, 3}),
       {10, 0, 0, 5},
       {10, 0, 1, 3},
       0},
      {"mask low end", MakeHostOrMaskRule("192.168.*.*"), {192, 168, 0, 0}, kRemote, 1},
      {"mask high end", MakeHostOrMaskRule("192.168.*.*"), kRemote, {192, 168, 255, 255}, 2},
      {"mask outside", MakeHostOrMaskRule("192.168.*.*"), {192, 169, 0, 0}, kRemote, 0},
      {"short mask text is exact", MakeHostOrMaskRule("10.1"), {10, 1, 0, 0}, {10, 1, 0, 1}, 1},
      {"local network by mask", MakeAddressRule(kAddressLocalNetwork), kNeighbour, kRemote, 1},
      {"local network outside", MakeAddressRule(kAddressLocalNetwork), kRemote, kRemote2, 0},
      {"unknown kind", MakeAddressRule(9), kThis, kThis, 0},
      {"MAC as source", MakeMacRule(kMacA), kRemote, kRemote2, 1},
      {"MAC as destination", MakeMacRule(kMacB), kRemote, kRemote2, 2},
      {"other MAC", MakeMacRule({1, 2, 3, 4, 5, 6}), kRemote, kRemote2, 0},
  };
  for (Case& k : cases) {
    TestPacket p(k.source, k.destination);
    EXPECT_EQ(MatchAddressRule(k.rule, p.packet), k.mask) << k.what;
  }
}

platform::InterfaceAddress Interface(const char* text, int prefix_length) {
  platform::InterfaceAddress a;
  base::Ipv6Address address;
  if (base::ParseIpv6(text, address)) {
    a.version = 6;
    std::memcpy(a.bytes, address.data(), 16);
  } else {
    a.version = 4;
    std::sscanf(text, "%hhu.%hhu.%hhu.%hhu", &a.bytes[0], &a.bytes[1], &a.bytes[2], &a.bytes[3]);
  }
  a.prefix_length = prefix_length;
  return a;
}

// This computer at kThis, 2001:db8:aa::10/64 and fe80::10/64; IPv4's local network
// 192.168.1.*.
void SetDualStackLocal() {
  SetLocal(true);
  SetInterfaceAddresses({Interface("192.168.1.10", 24), Interface("2001:db8:aa::10", 64),
                         Interface("fe80::10", 64), Interface("::1", 128)});
}

TEST_F(FilterEngine, AddressRuleKindsOverIpv6) {
  SetDualStackLocal();
  struct Case {
    const char* what;
    AddressRule rule;
    const char* source;
    const char* destination;
    int mask;
  } cases[] = {
      {"all", MakeAddressRule(kAddressAll), "2001:db8:1::1", "2001:db8:2::2", 3},
      {"this computer", MakeAddressRule(kAddressThisComputer), "2001:db8:aa::10", "fe80::10", 3},
      {"this computer's loopback", MakeAddressRule(kAddressThisComputer), "::1", "::1", 3},
      {"not this computer", MakeAddressRule(kAddressThisComputer), "2001:db8:aa::11", "fe80::11",
       0},
      {"on-link prefix", MakeAddressRule(kAddressLocalNetwork), "2001:db8:aa::99", "2001:db8:ab::1",
       1},
      {"link-local, unique local", MakeAddressRule(kAddressLocalNetwork), "febf::1", "fd12::1", 3},
      {"multicast", MakeAddressRule(kAddressLocalNetwork), "2001:db8:9::1", "ff02::1", 2},
      {"outside fe80::/10 and fc00::/7", MakeAddressRule(kAddressLocalNetwork), "fec0::1",
       "fe00::1", 0},
      {"IPv4 range never", MakeRangeRule({0, 0, 0, 0}, {255, 255, 255, 255}), "::", "::1", 0},
      {"IPv4 mask never", MakeHostOrMaskRule("*.*.*.*"), "::", "2001:db8::1", 0},
      {"IPv6 address", MakeHostOrMaskRule("2001:db8::1"), "2001:db8::1", "2001:db8::2", 1},
      {"IPv6 prefix", MakeHostOrMaskRule("2001:db8:aa::/48"), "2001:db8:ab::1",
       "2001:db8:aa:ffff::1", 2},
      {"odd prefix length", MakeHostOrMaskRule("2001:db8:80::/41"), "2001:db8:ff::1",
       "2001:db8:7f::1", 1},
      {"not an address: nothing", MakeHostOrMaskRule("2001:db8::g/48"), "2001:db8::1", "::", 0},
      {"MAC", MakeMacRule(kMacB), "2001:db8::1", "2001:db8::2", 2},
  };
  for (Case& k : cases) {
    TestPacket p(k.source, k.destination);
    EXPECT_EQ(MatchAddressRule(k.rule, p.packet), k.mask) << k.what;
  }
  // An IPv6 prefix rule meets no IPv4 packet, not even 0.0.0.0's.
  AddressRule everything6 = MakeHostOrMaskRule("::/0");
  EXPECT_EQ(MatchAddressRule(everything6, TestPacket(Octets{}, Octets{}).packet), 0);
}

TEST(PrepareAddressRule, Ipv6TextKeepsTheUnresolvedNameImage) {
  AddressRule rule = MakeHostOrMaskRule("2001:db8:aa::/48");
  PrepareAddressRule(rule);
  EXPECT_EQ(rule.first, (Octets{0, 0, 0, 0}));
  EXPECT_EQ(rule.second, (Octets{255, 255, 255, 255}));
  EXPECT_EQ(rule.text, "2001:db8:aa::/48");
  // A reader without IPv6 sees a name (not a mask) that does not resolve.
  EXPECT_FALSE(IsIpMaskText(rule.text));
}

TEST_F(FilterEngine, LocalNetworkAlsoMeansThisComputersAddresses) {
  SetLocal(false);
  uint32_t addresses[] = {Ip(kThis), Ip({10, 9, 8, 7})};
  SetLocalAddresses(addresses, 2);
  AddressRule rule = MakeAddressRule(kAddressLocalNetwork);
  TestPacket p({10, 9, 8, 7}, kNeighbour);
  EXPECT_EQ(MatchAddressRule(rule, p.packet), 1);
}

TEST_F(FilterEngine, MacRulesNeverReadPastTheCapturedFrame) {
  AddressRule source = MakeMacRule(kMacA);
  AddressRule destination = MakeMacRule(kMacB);
  TestPacket p(kRemote, kRemote2);
  p.packet.frame_bytes = 11;  // the source MAC is cut short
  EXPECT_EQ(MatchAddressRule(source, p.packet), 0);
  EXPECT_EQ(MatchAddressRule(destination, p.packet), 2);
  p.packet.frame = nullptr;
  EXPECT_EQ(MatchAddressRule(destination, p.packet), 0);
}

TEST(PrepareAddressRule, IpMaskTexts) {
  struct Case {
    std::string text;
    Octets address, mask;
  } cases[] = {
      {"192.168.*.*", {192, 168, 0, 0}, {255, 255, 0, 0}},
      {"10.1", {10, 1, 0, 0}, {255, 255, 255, 255}},
      {"*", {0, 0, 0, 0}, {0, 255, 255, 255}},
      {"1*.2.3.4", {1, 2, 3, 4}, {0, 255, 255, 255}},
      {"1..2", {1, 0, 2, 0}, {255, 255, 255, 255}},
      {"1.2.3.4.5", {1, 2, 3, 4}, {255, 255, 255, 255}},
      {"300.1.2.3", {44, 1, 2, 3}, {255, 255, 255, 255}},
      {"", {0, 0, 0, 0}, {255, 255, 255, 255}},
  };
  for (const Case& k : cases) {
    AddressRule rule = MakeHostOrMaskRule(k.text);
    PrepareAddressRule(rule);
    EXPECT_EQ(rule.first, k.address) << k.text;
    EXPECT_EQ(rule.second, k.mask) << k.text;
  }
  AddressRule other = MakeAddressRule(kAddressRange);
  other.text = "1.2.3.4";
  PrepareAddressRule(other);
  EXPECT_EQ(other.first, (Octets{0, 0, 0, 0}));
}

TEST(MatchRules, Protocols) {
  struct Case {
    ProtocolRule rule;
    uint8_t protocol;
    bool match;
  } cases[] = {
      {MakeProtocolRule(kProtocolAll), 0, true},
      {MakeProtocolRule(kProtocolThis, 17), 17, true},
      {MakeProtocolRule(kProtocolThis, 17), 6, false},
      {MakeProtocolRule(kProtocolThis, 256 + 17), 17, false},
      {MakeProtocolRule(kProtocolRange, 6, 17), 6, true},
      {MakeProtocolRule(kProtocolRange, 6, 17), 17, true},
      {MakeProtocolRule(kProtocolRange, 6, 17), 18, false},
      {MakeProtocolRule(kProtocolRange, 17, 6), 10, false},
      {MakeProtocolRule(3), 6, false},
  };
  for (const Case& k : cases)
    EXPECT_EQ(MatchProtocolRule(k.rule, k.protocol), k.match)
        << int(k.rule.kind) << " " << int(k.protocol);
}

TEST(MatchRules, Ports) {
  struct Case {
    const char* what;
    PortRule rule;
    uint16_t source, destination;
    bool match;
  } cases[] = {
      {"simple any", MakeSimplePortRule(kPortAny), 0, 0, true},
      {"simple this, source", MakeSimplePortRule(kPortThis, 80), 80, 5000, true},
      {"simple this, destination", MakeSimplePortRule(kPortThis, 80), 5000, 80, true},
      {"simple this, neither", MakeSimplePortRule(kPortThis, 80), 81, 79, false},
      {"simple this beyond 16 bits", MakeSimplePortRule(kPortThis, 65536 + 80), 80, 80, false},
      {"simple range", MakeSimplePortRule(kPortRange, 1024, 2048), 80, 2048, true},
      {"simple range outside", MakeSimplePortRule(kPortRange, 1024, 2048), 80, 2049, false},
      {"simple kind 3", MakeSimplePortRule(kPortNever), 0, 0, false},
      {"ICMP passes only rules that take port 0", MakeSimplePortRule(kPortRange, 0, 10), 0, 0,
       true},
      {"advanced both hold", MakeAdvancedPortRule(kPortThis, 53, 0, kPortRange, 1024, 65535), 53,
       40000, true},
      {"advanced source only", MakeAdvancedPortRule(kPortThis, 53, 0, kPortRange, 1024, 65535), 53,
       80, false},
      {"advanced sides are not swapped",
       MakeAdvancedPortRule(kPortThis, 53, 0, kPortRange, 1024, 65535), 40000, 53, false},
      {"advanced any and this", MakeAdvancedPortRule(kPortAny, 0, 0, kPortThis, 443, 0), 1, 443,
       true},
      {"advanced never", MakeAdvancedPortRule(kPortNever, 0, 0, kPortAny, 0, 0), 1, 2, false},
  };
  for (const Case& k : cases)
    EXPECT_EQ(MatchPortRule(k.rule, k.source, k.destination), k.match) << k.what;
}

// ---- Whole Filters -------------------------------------------------------------

Filter OnlyThisComputerBothSides() {
  Filter f = NewFilterTemplate("Self");
  f.config.source_include.rules[0] = MakeAddressRule(kAddressThisComputer);
  f.config.destination_include.rules[0] = MakeAddressRule(kAddressThisComputer);
  return f;
}

Filter ExcludeWhatItIncludes() {
  Filter f = NewFilterTemplate("Nothing");
  f.config.destination_include.rules[0] = MakeAddressRule(kAddressLocalNetwork);
  f.config.destination_exclude.Add(MakeAddressRule(kAddressLocalNetwork));
  return f;
}

Filter WithoutPortRules() {
  Filter f = NewFilterTemplate("No ports");
  f.config.port_include.count = 0;
  return f;
}

Filter WebOnly() {
  Filter f = DefaultInternetFilter();
  f.config.name = "Web";
  f.config.source_include.rules[0] = MakeAddressRule(kAddressThisComputer);
  f.config.protocol_include.rules[0] = MakeProtocolRule(kProtocolThis, 6);
  f.config.port_include.rules[0] = MakeSimplePortRule(kPortThis, 443);
  f.config.port_exclude.Add(MakeAdvancedPortRule(kPortThis, 443, 0, kPortThis, 443, 0));
  return f;
}

TEST_F(FilterEngine, DirectionsOfWholeFilters) {
  struct Case {
    const char* what;
    Filter (*make)();
    bool whole_subnet;
    TestPacket packet;
    uint64_t upload, download;
  } cases[] = {
      {"Internet: remote to this computer is download", DefaultInternetFilter, false,
       TestPacket(kRemote, kThis, 100), 0, 100},
      {"Internet: this computer to remote is upload", DefaultInternetFilter, false,
       TestPacket(kThis, kRemote, 100), 100, 0},
      {"Internet: this computer and a neighbour is not Internet", DefaultInternetFilter, true,
       TestPacket(kThis, kNeighbour, 100), 0, 0},
      {"Internet: two remote hosts count both ways", DefaultInternetFilter, true,
       TestPacket(kRemote, kRemote2, 100), 100, 100},
      {"LAN, first-start network: another computer to this one is upload", DefaultLanFilter, false,
       TestPacket(kNeighbour, kThis, 100), 100, 0},
      {"LAN, first-start network: remote to remote is nothing", DefaultLanFilter, false,
       TestPacket(kRemote, kRemote2, 100), 0, 0},
      {"LAN, real network: neighbour to this one counts both ways", DefaultLanFilter, true,
       TestPacket(kNeighbour, kThis, 100), 100, 100},
      {"LAN, real network: this one to remote is download", DefaultLanFilter, true,
       TestPacket(kThis, kRemote, 100), 0, 100},
      {"this computer to itself counts both ways", OnlyThisComputerBothSides, false,
       TestPacket(kThis, kThis, 60), 60, 60},
      {"this computer to another host counts nothing", OnlyThisComputerBothSides, false,
       TestPacket(kThis, kRemote, 60), 0, 0},
      {"an exclude of the include's kind turns the Filter off", ExcludeWhatItIncludes, true,
       TestPacket(kThis, kNeighbour, 60), 0, 0},
      {"an empty include list never counts", WithoutPortRules, true, TestPacket(kThis, kRemote, 60),
       0, 0},
      {"service port counts", WebOnly, true, TestPacket(kThis, kRemote, 60, 6, 50000, 443), 60, 0},
      {"service port over UDP is not counted", WebOnly, true,
       TestPacket(kThis, kRemote, 60, 17, 50000, 443), 0, 0},
      {"other port is not counted", WebOnly, true, TestPacket(kThis, kRemote, 60, 6, 50000, 80), 0,
       0},
      {"port exclude wins", WebOnly, true, TestPacket(kThis, kRemote, 60, 6, 443, 443), 0, 0},
  };
  for (Case& k : cases) {
    SCOPED_TRACE(k.what);
    ResetFilterEngine();
    SetLocal(k.whole_subnet);
    Filter f = k.make();
    Activate({f});
    ClassifyPacket(k.packet.packet);
    EXPECT_EQ(f.HourCounter(), (base::TrafficCounter{k.upload, k.download}));
  }
}

TEST_F(FilterEngine, SameDirectionOnBothListsCountsNothingAndWritesNoDetails) {
  // Source list matches only the source, destination list only the source too.
  SetLocal(true);
  Filter f = NewFilterTemplate("Odd");
  f.config.source_include.rules[0] = MakeAddressRule(kAddressThisComputer);
  f.config.destination_include.rules[0] = MakeAddressRule(kAddressLocalNetwork);
  f.config.destination_exclude.Add(MakeHostOrMaskRule("192.168.1.20"));
  PrepareAddressRule(f.config.destination_exclude.rules[0]);
  Activate({f});
  static int calls;
  calls = 0;
  SetDetailsSink([](const DetailsFilter&, const capture::Packet&) { ++calls; });
  SetDetailsRecording(true);
  ClassifyPacket(TestPacket(kThis, kNeighbour).packet);  // A = 1, B = 1
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(f.HourCounter(), base::TrafficCounter{});
}

TEST_F(FilterEngine, DetailsSinkSeesEveryMatchingFilterWhileRecording) {
  SetLocal(true);
  Filter lan = DefaultLanFilter();
  Filter internet = DefaultInternetFilter();
  Filter self = OnlyThisComputerBothSides();
  internet.SetSelectedDetails(false);
  Activate({lan, internet, self});
  static std::vector<std::pair<std::string, bool>> seen;
  static Filter* watched;
  static base::TrafficCounter counter_during_call;
  seen.clear();
  watched = &lan;
  SetDetailsSink([](const DetailsFilter& filter, const capture::Packet&) {
    seen.emplace_back(filter.name, filter.selected_details);
    if (filter.name == "LAN") counter_during_call = watched->HourCounter();
  });

  TestPacket to_remote(kThis, kRemote, 40);
  ClassifyPacket(to_remote.packet);  // not recording
  EXPECT_TRUE(seen.empty());

  SetDetailsRecording(true);
  ClassifyPacket(to_remote.packet);
  using Seen = std::vector<std::pair<std::string, bool>>;
  EXPECT_EQ(seen, (Seen{{"LAN", true}, {"Internet", false}}));
  // The line comes before the packet is counted.
  EXPECT_EQ(counter_during_call, (base::TrafficCounter{0, 40}));

  // The Details selection is read at the time of the packet, without a rebuild.
  seen.clear();
  LiveFilters()[1].SetSelectedDetails(true);
  ClassifyPacket(to_remote.packet);
  EXPECT_EQ(seen, (Seen{{"LAN", true}, {"Internet", true}}));
  SetDetailsRecording(false);
}

TEST_F(FilterEngine, HostNameRuleMatchesOnceResolved) {
  ASSERT_TRUE(platform::StartSockets());
  const resolver::HostLookups lookups = {[](const std::string& name) {
    return name == "files.test" ? std::vector<uint32_t>{Ip(kRemote), Ip(kRemote2)}
                                : std::vector<uint32_t>{};
  }};
  Filter f = NewFilterTemplate("Files");
  f.config.destination_include.rules[0] = MakeHostOrMaskRule("files.test");
  Filter unresolvable = NewFilterTemplate("Nowhere");
  unresolvable.config.destination_include.rules[0] = MakeHostOrMaskRule("nowhere.test");
  Activate({f, unresolvable});

  // Unresolved: not even a packet from 0.0.0.0 matches the unknown address.
  ClassifyPacket(TestPacket({0, 0, 0, 0}, kRemote, 10).packet);
  ClassifyPacket(TestPacket(kThis, kRemote, 10).packet);
  EXPECT_EQ(f.HourCounter(), base::TrafficCounter{});

  ASSERT_EQ(resolver::StartResolver(lookups), 0);
  resolver::HostEntry* entry = resolver::FindHostByName("files.test");
  resolver::HostEntry* nowhere = resolver::FindHostByName("nowhere.test");
  ASSERT_NE(entry, nullptr);
  uint64_t start = platform::TickMilliseconds();
  while ((resolver::HostStateOf(*entry) != resolver::kHostDone ||
          resolver::HostStateOf(*nowhere) != resolver::kHostDone) &&
         platform::TickMilliseconds() - start < 10000)
    platform::SleepMilliseconds(5);

  // Resolved: the first address matches, the same snapshot still in use.
  ClassifyPacket(TestPacket(kThis, kRemote, 10).packet);
  ClassifyPacket(TestPacket(kThis, kRemote2, 10).packet);
  EXPECT_EQ(f.HourCounter(), (base::TrafficCounter{10, 0}));
  ClassifyPacket(TestPacket({0, 0, 0, 0}, kRemote, 10).packet);
  EXPECT_EQ(unresolvable.HourCounter(), base::TrafficCounter{});

  // Rebuilding fills the address into the live rule.
  RebuildActiveFilters(At(1, 12, 1));
  EXPECT_EQ(LiveFilters()[0].config.destination_include.rules[0].first, kRemote);
  ResetFilterEngine();
  resolver::StopResolver();
  platform::StopSockets();
}

TEST_F(FilterEngine, HostNameRuleMatchesItsIpv6AddressesToo) {
  resolver::HostLookups lookups;
  lookups.by_name = [](const std::string& name) {
    return name == "dual.test" ? std::vector<uint32_t>{Ip(kRemote)} : std::vector<uint32_t>{};
  };
  lookups.by_name6 = [](const std::string& name) {
    std::vector<std::array<uint8_t, 16>> found;
    base::Ipv6Address a;
    if (name == "dual.test" && base::ParseIpv6("2001:db8::80", a)) found.push_back(a);
    if (name == "dual.test" && base::ParseIpv6("2001:db8::81", a)) found.push_back(a);
    return found;
  };
  ASSERT_EQ(resolver::StartResolver(lookups), 0);
  resolver::HostEntry* entry = resolver::FindHostByName("dual.test");
  ASSERT_NE(entry, nullptr);
  uint64_t start = platform::TickMilliseconds();
  while (resolver::HostStateOf(*entry) != resolver::kHostDone &&
         platform::TickMilliseconds() - start < 10000)
    platform::SleepMilliseconds(5);
  EXPECT_EQ(resolver::HostAddress6Count(*entry), 2);

  Filter f = NewFilterTemplate("Dual");
  f.config.destination_include.rules[0] = MakeHostOrMaskRule("dual.test");
  Activate({f});
  // Resolved before the rebuild: the IPv4 address is in the rule, and both IPv6
  // addresses still match.
  ClassifyPacket(TestPacket(kThis, kRemote, 10).packet);
  ClassifyPacket(TestPacket("2001:db8::1", "2001:db8::80", 20).packet);
  ClassifyPacket(TestPacket("2001:db8::81", "2001:db8::1", 40).packet);
  ClassifyPacket(TestPacket("2001:db8::1", "2001:db8::82", 80).packet);
  EXPECT_EQ(f.HourCounter(), (base::TrafficCounter{30, 40}));
  ResetFilterEngine();
  resolver::StopResolver();
}

// ---- Schedules -----------------------------------------------------------------

TEST(Schedule, ActiveAt) {
  struct Case {
    const char* what;
    uint8_t enabled;
    uint8_t weekday_flag;
    uint16_t from, to, mode;
    uint16_t hour, minute;
    bool active;
  } cases[] = {
      {"always", 1, 1, 0, 1439, kTimeInclude, 23, 59, true},
      {"disabled", 0, 1, 0, 1439, kTimeInclude, 12, 0, false},
      {"not on this day", 1, 0, 0, 1439, kTimeInclude, 12, 0, false},
      {"start inclusive", 1, 1, 480, 1020, kTimeInclude, 8, 0, true},
      {"end inclusive", 1, 1, 480, 1020, kTimeInclude, 17, 0, true},
      {"after the end", 1, 1, 480, 1020, kTimeInclude, 17, 1, false},
      {"exclude inside", 1, 1, 480, 1020, kTimeExclude, 12, 0, false},
      {"exclude outside", 1, 1, 480, 1020, kTimeExclude, 7, 59, true},
      {"inverted window never in include", 1, 1, 1020, 480, kTimeInclude, 18, 0, false},
      {"inverted window always in exclude", 1, 1, 1020, 480, kTimeExclude, 3, 0, true},
      {"exclude mode on an off day", 1, 0, 1020, 480, kTimeExclude, 3, 0, false},
  };
  for (const Case& k : cases) {
    FilterConfig c;
    c.enabled = k.enabled;
    c.active_days.fill(1);
    c.active_days[3] = k.weekday_flag;  // Wednesday
    c.active_from = k.from;
    c.active_to = k.to;
    c.time_mode = k.mode;
    EXPECT_EQ(IsActiveAt(c, At(3, k.hour, k.minute)), k.active) << k.what;
  }
}

TEST_F(FilterEngine, RebuildFollowsTheScheduleAndOnlyActiveFiltersCount) {
  SetLocal(true);
  Filter office = DefaultInternetFilter();
  office.config.name = "Office hours";
  office.config.active_from = 9 * 60;
  office.config.active_to = 17 * 60;
  office.config.active_days = {0, 1, 1, 1, 1, 1, 0};
  Filter always = DefaultInternetFilter();
  LiveFilters().Append(office);
  LiveFilters().Append(always);
  TestPacket packet(kThis, kRemote, 10);

  struct Step {
    base::LocalTimeSnapshot now;
    std::vector<int> active;
  } steps[] = {
      {At(1, 9, 0), {0, 1}},
      {At(1, 17, 1), {1}},
      {At(0, 12, 0), {1}},  // Sunday
      {At(5, 16, 59), {0, 1}},
  };
  uint64_t office_bytes = 0;
  for (const Step& s : steps) {
    RebuildActiveFilters(s.now);
    EXPECT_EQ(ActiveFilterIndexes(), s.active);
    ClassifyPacket(packet.packet);
    if (s.active.size() == 2) office_bytes += 10;
    EXPECT_EQ(office.HourCounter().upload, office_bytes);
  }
  EXPECT_EQ(always.HourCounter().upload, 40u);
}

TEST_F(FilterEngine, AtMost256FiltersAreActive) {
  SetLocal(true);
  std::vector<Filter> many;
  for (int i = 0; i < 300; ++i) many.push_back(NewFilterTemplate("F" + std::to_string(i)));
  Activate(many);
  std::vector<int> active = ActiveFilterIndexes();
  ASSERT_EQ(active.size(), 256u);
  EXPECT_EQ(active.back(), 255);
  ClassifyPacket(TestPacket(kThis, kRemote, 10).packet);
  EXPECT_EQ(many[255].HourCounter(), (base::TrafficCounter{10, 10}));
  EXPECT_EQ(many[256].HourCounter(), base::TrafficCounter{});
}

TEST_F(FilterEngine, ReplacedSnapshotsAreFreedWhenNoReaderHoldsThem) {
  SetLocal(false);
  Filter kept = DefaultLanFilter();
  Activate({kept});
  for (int i = 0; i < 5; ++i) RebuildActiveFilters(At(1, 12, i));
  EXPECT_EQ(RetiredSnapshotCount(), 0);  // no reader took any of them
  // The live list is the user-interface thread's: emptying it leaves the active
  // snapshot, and the counter it refers to, intact until the next publication.
  std::weak_ptr<FilterShared> counter = kept.shared;
  kept = Filter();
  LiveFilters().Clear();
  ASSERT_FALSE(counter.expired());
  ClassifyPacket(TestPacket(kNeighbour, kThis, 10).packet);
  EXPECT_EQ(counter.lock()->hour_counter.Load(), (base::TrafficCounter{10, 0}));
  // This thread still holds the snapshot it classified with.
  RebuildActiveFilters(At(1, 12, 9));
  EXPECT_EQ(RetiredSnapshotCount(), 1);
  EXPECT_FALSE(counter.expired());
  ReleaseActiveSnapshot();
  EXPECT_EQ(ReclaimSnapshots(), 0);
  EXPECT_TRUE(counter.expired());
}

// ---- The candidate tables against the plain algorithm --------------------------

// The matching steps written out plainly with the public rule functions.
base::TrafficCounter Expected(Filter& f, const capture::Packet& p) {
  FilterConfig& c = f.config;
  int a = 0;
  for (AddressRule& r : c.source_include) a |= MatchAddressRule(r, p);
  for (AddressRule& r : c.source_exclude) a &= ~MatchAddressRule(r, p);
  int b = 0;
  for (AddressRule& r : c.destination_include) b |= MatchAddressRule(r, p);
  for (AddressRule& r : c.destination_exclude) b &= ~MatchAddressRule(r, p);
  if (a == 0 || b == 0 || (a == b && a != 3)) return {};
  bool protocol = false;
  for (const ProtocolRule& r : c.protocol_include) protocol |= MatchProtocolRule(r, p.protocol);
  for (const ProtocolRule& r : c.protocol_exclude) protocol &= !MatchProtocolRule(r, p.protocol);
  bool port = false;
  for (const PortRule& r : c.port_include)
    port |= MatchPortRule(r, p.source_port, p.destination_port);
  for (const PortRule& r : c.port_exclude)
    port &= !MatchPortRule(r, p.source_port, p.destination_port);
  if (!protocol || !port) return {};
  return {(a & 1) && (b & 2) ? p.length : 0, (a & 2) && (b & 1) ? p.length : 0};
}

TEST_F(FilterEngine, CandidateTablesKeepTheExactResult) {
  SetDualStackLocal();
  std::mt19937 random(12345);
  auto pick = [&](int n) { return static_cast<int>(random() % n); };
  const Octets pool[] = {kThis,         kNeighbour,      kRemote,          kRemote2,
                         {10, 0, 1, 7}, {10, 0, 0, 200}, {192, 168, 7, 1}, {0, 0, 0, 0}};
  const uint16_t ports[] = {0, 53, 80, 443, 1024, 1030, 8080, 65535};
  // In the last round only rules that look at this computer and the local network,
  // and no port rules, so that every Filter is settled from the local case alone.
  bool local_only = false;
  auto address_rule = [&] {
    if (local_only) {
      const uint8_t kinds[] = {kAddressAll, kAddressThisComputer, kAddressLocalNetwork, 7};
      return MakeAddressRule(kinds[pick(4)]);
    }
    switch (pick(8)) {
      case 0:
        return MakeAddressRule(kAddressAll);
      case 1:
        return MakeAddressRule(kAddressThisComputer);
      case 2:
        return MakeRangeRule({10, 0, 0, 5}, {10, 0, 1, 9});
      case 3: {
        const char* texts[] = {"192.168.*.*",    "203.0.113.7", "10.0",
                               "*.*.*.*",        "0.0.0.0",     "2001:db8:aa::/48",
                               "2001:db8:bb::5", "fd00::/8",    "::/0",
                               "2001:db8::/33",  "fe80::10",    "2001:db8:zz::/48"};
        AddressRule r = MakeHostOrMaskRule(texts[pick(12)]);
        PrepareAddressRule(r);
        return r;
      }
      case 4:
        return MakeAddressRule(kAddressLocalNetwork);
      case 5:
        return MakeMacRule(pick(2) ? kMacA : kMacB);
      case 6:
        return MakeRangeRule(pool[pick(8)], pool[pick(8)]);
      default:
        return MakeAddressRule(static_cast<uint8_t>(6 + pick(3)));
    }
  };
  auto port_rule = [&] {
    switch (pick(5)) {
      case 0:
        return MakeSimplePortRule(kPortAny);
      case 1:
        return MakeSimplePortRule(kPortThis, ports[pick(8)]);
      case 2:
        return MakeSimplePortRule(kPortRange, 1024, 1030 + pick(2) * 60000);
      case 3:
        return MakeAdvancedPortRule(static_cast<uint8_t>(pick(4)), ports[pick(8)], 2000,
                                    static_cast<uint8_t>(pick(4)), ports[pick(8)], 9000);
      default:
        return MakeSimplePortRule(static_cast<uint8_t>(pick(4)), 0, 100);
    }
  };
  for (int round = 0; round < 5; ++round) {
    std::vector<Filter> filters;
    // Without the tables, with 1, 3, 4 words of them, then local-only Filters.
    const int counts[] = {5, 20, 150, 230, 6};
    int count = counts[round];
    local_only = round == 4;
    for (int i = 0; i < count; ++i) {
      Filter f = NewFilterTemplate("R" + std::to_string(i));
      FilterConfig& c = f.config;
      c.source_include.count = c.destination_include.count = 0;
      c.port_include.count = c.protocol_include.count = 0;
      for (int n = 1 + pick(2); n > 0; --n) c.source_include.Add(address_rule());
      for (int n = pick(2); n > 0; --n) c.source_exclude.Add(address_rule());
      for (int n = 1 + pick(2); n > 0; --n) c.destination_include.Add(address_rule());
      for (int n = pick(2); n > 0; --n) c.destination_exclude.Add(address_rule());
      for (int n = 1 + pick(2); n > 0; --n)
        c.protocol_include.Add(MakeProtocolRule(static_cast<uint8_t>(pick(3)), 6, 17));
      for (int n = pick(2); n > 0; --n) c.protocol_exclude.Add(MakeProtocolRule(kProtocolThis, 17));
      for (int n = 1 + pick(2); n > 0; --n)
        c.port_include.Add(local_only ? MakeSimplePortRule(kPortAny) : port_rule());
      for (int n = local_only ? 0 : pick(2); n > 0; --n) c.port_exclude.Add(port_rule());
      filters.push_back(f);
    }
    Activate(filters);
    std::vector<base::TrafficCounter> expected(filters.size());
    // The second half goes through the batch entry in runs of random length.
    std::vector<TestPacket> held;
    std::vector<capture::Packet> batch;
    std::mt19937 runs(round);
    size_t run = 0;
    auto flush = [&] {
      batch.clear();
      for (const TestPacket& t : held) batch.push_back(t.packet);
      ClassifyPackets(batch.data(), static_cast<int>(batch.size()));
      held.clear();
      run = 1 + runs() % 40;
    };
    for (int n = 0; n < 4000; ++n) {
      const uint8_t protocols[] = {1, 6, 17, 58};
      const char* pool6[] = {"2001:db8:aa::10", "fe80::10",         "2001:db8:aa::99",
                             "2001:db8:bb::5",  "2001:db8:8000::1", "fd12::1",
                             "ff02::1",         "2001:db8:aa:1::1", "::1",
                             "2001:db8::1"};
      // Every other packet is an IPv6 one.
      TestPacket p = pick(2) ? TestPacket(pool[pick(8)], pool[pick(8)], 1 + pick(1500),
                                          protocols[pick(4)], ports[pick(8)], ports[pick(8)],
                                          pick(2) ? kMacA : kMacB, pick(2) ? kMacA : kMacB)
                             : TestPacket(pool6[pick(10)], pool6[pick(10)], 1 + pick(1500),
                                          protocols[pick(4)], ports[pick(8)], ports[pick(8)],
                                          pick(2) ? kMacA : kMacB, pick(2) ? kMacA : kMacB);
      if (n < 2000) {
        ClassifyPacket(p.packet);
      } else {
        held.push_back(p);
        if (held.size() >= run || n == 3999) flush();
      }
      for (size_t i = 0; i < filters.size(); ++i) {
        base::TrafficCounter e = Expected(filters[i], p.packet);
        expected[i].upload += e.upload;
        expected[i].download += e.download;
      }
    }
    int counting = 0;
    for (size_t i = 0; i < filters.size(); ++i) {
      EXPECT_EQ(filters[i].HourCounter(), expected[i]) << "round " << round << " filter " << i;
      counting += expected[i].upload + expected[i].download > 0;
    }
    // The random rules must give both outcomes, or the comparison proves little.
    EXPECT_GT(counting, 0);
    EXPECT_LT(counting, count);
  }
}

}  // namespace
