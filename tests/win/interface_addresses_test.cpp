// This computer's addresses as the program reads them (GetAdaptersAddresses,
// through platform::InterfaceAddresses) and as the filter engine then uses them,
// against what Linux lists for the interfaces Wine maps its adapters onto. Run
// by win_interface_addresses in a network namespace with a veth pair, whose
// addresses the wrapper hands over as Linux lists them; in the shared test run,
// only the loopback addresses every machine has are known.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/byte_codec.h"
#include "base/ipv6_text.h"
#include "capture/packet.h"
#include "filters/filter_matching.h"
#include "platform/platform.h"

namespace {

// "a.b.c.d/bits" or the IPv6 short form with "/bits".
std::string AddressText(int version, const uint8_t* bytes, int bits) {
  std::string text;
  if (version == 4) {
    for (int i = 0; i < 4; ++i) text += (i ? "." : "") + std::to_string(bytes[i]);
  } else {
    text = base::Ipv6Text(bytes);
  }
  return text + "/" + std::to_string(bits);
}

// The same form for the text `ip` prints, so that both sides compare as text.
std::string Canonical(const std::string& text) {
  if (text.find(':') == std::string::npos) return text;
  base::Ipv6Address address{};
  int bits = 0;
  if (!base::ParseIpv6Prefix(text, address, bits)) return "unreadable " + text;
  return AddressText(6, address.data(), bits);
}

std::set<std::string> ListedByLinux() {
  std::set<std::string> listed;
  const char* value = std::getenv("FLOWTAB_TEST_INTERFACE_ADDRESSES");
  std::istringstream words(value != nullptr ? value : "");
  for (std::string word; words >> word;) listed.insert(Canonical(word));
  return listed;
}

std::set<std::string> ReadByTheProgram() {
  std::set<std::string> read;
  for (const platform::InterfaceAddress& a : platform::InterfaceAddresses())
    read.insert(AddressText(a.version, a.bytes, a.prefix_length));
  return read;
}

std::string Joined(const std::set<std::string>& texts) {
  std::string joined;
  for (const std::string& text : texts) joined += text + " ";
  return joined;
}

capture::Packet Ipv6Packet(const std::string& source, const std::string& destination) {
  capture::Packet packet;
  packet.version = 6;
  base::Ipv6Address address{};
  EXPECT_TRUE(base::ParseIpv6(source, address));
  std::memcpy(packet.source, address.data(), 16);
  EXPECT_TRUE(base::ParseIpv6(destination, address));
  std::memcpy(packet.destination, address.data(), 16);
  return packet;
}

class InterfaceAddressesTest : public ::testing::Test {
 protected:
  void SetUp() override { filters::ResetFilterEngine(); }
  void TearDown() override { filters::ResetFilterEngine(); }
};

TEST_F(InterfaceAddressesTest, TheProgramReadsWhatLinuxListsWithTheirPrefixes) {
  const std::set<std::string> read = ReadByTheProgram();
  const std::set<std::string> listed = ListedByLinux();
  if (listed.empty()) {
    // Any machine: its loopback addresses, with their prefixes.
    EXPECT_EQ(read.count("127.0.0.1/8"), 1u) << Joined(read);
    EXPECT_EQ(read.count("::1/128"), 1u) << Joined(read);
    return;
  }
  // The namespace holds nothing else, so both lists are the same, IPv4 and IPv6,
  // the link-local addresses among them.
  EXPECT_EQ(read, listed) << "read: " << Joined(read) << "\nlisted: " << Joined(listed);
}

TEST_F(InterfaceAddressesTest, ThisComputerAndTheLocalNetworkComeFromThem) {
  filters::RefreshLocalAddresses();
  std::set<std::string> engine;
  for (uint32_t value : filters::LocalAddresses()) {
    uint8_t octets[4];
    base::PutU32(octets, value);
    engine.insert(AddressText(4, octets, 0));
  }
  for (const base::Ipv6Address& a : filters::LocalAddresses6())
    engine.insert(AddressText(6, a.data(), 0));
  std::set<std::string> expected;
  for (const platform::InterfaceAddress& a : platform::InterfaceAddresses())
    expected.insert(AddressText(a.version, a.bytes, 0));
  EXPECT_EQ(engine, expected);
  EXPECT_EQ(engine.count("::1/0"), 1u) << Joined(engine);

  const std::set<std::string> listed = ListedByLinux();
  if (listed.count("2001:db8:5::1/64") == 0) return;  // not in the wrapper's namespace
  // The veth's addresses are this computer's; another address of its on-link /64
  // is in the local network, one of the next /64 is not.
  filters::AddressRule this_computer = filters::MakeAddressRule(filters::kAddressThisComputer);
  filters::AddressRule local_network = filters::MakeAddressRule(filters::kAddressLocalNetwork);
  EXPECT_EQ(filters::MatchAddressRule(this_computer, Ipv6Packet("fd00:5::1", "2001:db8:6::9")),
            filters::kMatchSource);
  EXPECT_EQ(filters::MatchAddressRule(this_computer, Ipv6Packet("2001:db8:5::7", "2001:db8:5::1")),
            filters::kMatchDestination);
  EXPECT_EQ(filters::MatchAddressRule(local_network, Ipv6Packet("2001:db8:5::7", "2001:db8:6::9")),
            filters::kMatchSource);
  // The IPv4 side: the veth's address is this computer's too.
  capture::Packet packet;
  const uint8_t veth[4] = {10, 231, 5, 1};
  const uint8_t other[4] = {192, 0, 2, 1};
  std::memcpy(packet.source, other, 4);
  std::memcpy(packet.destination, veth, 4);
  EXPECT_EQ(filters::MatchAddressRule(this_computer, packet), filters::kMatchDestination);
}

}  // namespace
