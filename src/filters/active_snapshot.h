// The frozen form of the active Filters that capture threads classify against:
// rules prepared for matching and candidate sets of Filters as bit sets (bit i of
// every set stands for entries[i]). Shared by the snapshot builder and the
// classifier; nothing outside filter matching uses it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/byte_codec.h"
#include "base/ipv6_text.h"
#include "filters/filter_matching.h"
#include "resolver/host_hash.h"

namespace filters {

constexpr int kMaxWords = kMaxActiveFilters / 64;
// A port range this short is indexed port by port; longer ones are not indexed.
constexpr uint32_t kIndexedRangePorts = 16;
// Distinct ports (and MAC addresses) an index may hold; Filters beyond it are not
// indexed.
constexpr size_t kMaxIndexedPorts = 2048;

// Addresses as 32-bit values: octets in packet order, the first in the lowest byte.
inline uint32_t AddressValue(const uint8_t* octets) {
  return base::GetU32(octets);
}
inline uint32_t AddressValue(const std::array<uint8_t, 4>& octets) {
  return AddressValue(octets.data());
}
inline uint8_t Octet(uint32_t address, int i) {
  return static_cast<uint8_t>(address >> (8 * i));
}
inline uint64_t MacKey(const uint8_t* mac) {
  return uint64_t{1} << 48 | uint64_t{base::GetU16(mac + 4)} << 32 | base::GetU32(mac);
}
// Set bits of x, without a library call: the baseline x86-64 instruction set has
// no population count instruction, and the compiler's builtin then calls libgcc.
inline uint32_t CountBits(uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555ull;
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<uint32_t>((x * 0x0101010101010101ull) >> 56);
}
inline uint32_t MacSlotOf(uint64_t key, uint32_t mask) {
  return static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> 40) & mask;
}

struct Ipv6Prefix {
  base::Ipv6Address address{};
  int bits = 128;
};

struct LocalSide {
  std::array<uint32_t, kMaxLocalAddresses> addresses{};
  int address_count = 0;
  uint32_t network = 0;
  uint32_t mask = 0xFFFFFFFF;
  // IPv6: this computer's addresses and the on-link prefixes of its interfaces.
  std::array<base::Ipv6Address, kMaxLocalAddresses> addresses6{};
  int address6_count = 0;
  std::array<Ipv6Prefix, kMaxLocalAddresses> prefixes6{};
  int prefix6_count = 0;
};

// A host name whose address was unknown when the snapshot was built. Capture
// threads look it up until the resolver has found it, then keep the address.
struct HostSlot {
  std::string name;
  std::atomic<uint32_t> address{0};
  std::atomic<resolver::HostEntry*> entry{nullptr};  // for the IPv6 addresses
};

struct PreparedAddressRule {
  uint8_t kind = kAddressAll;
  std::array<uint8_t, 4> low{};   // kind 2
  std::array<uint8_t, 4> high{};  // kind 2
  uint32_t address = 0;           // kind 3, already and-ed with the mask
  uint32_t mask = 0;              // kind 3
  std::array<uint8_t, 6> mac{};   // kind 5
  int host = -1;                  // kind 3 waiting for a host name: its slot
  int host6 = -1;                 // kind 3 host name: its slot for IPv6 packets
  bool ipv6 = false;              // kind 3 IPv6 address or prefix (never an IPv4 one)
  Ipv6Prefix prefix6;             // kind 3 IPv6
};

struct ActiveEntry {
  // Address lists in the order source include, source exclude, destination
  // include, destination exclude; port lists include, exclude.
  std::array<uint32_t, 4> address_begin{};
  std::array<uint8_t, 4> address_count{};
  std::array<uint32_t, 2> port_begin{};
  std::array<uint8_t, 2> port_count{};
  bool ports_any = false;  // every port pair passes: the port steps can be skipped
  // Lists whose rules ask nothing but whether each address is this computer's or in
  // the local network (or match everything, or nothing): their match mask in each
  // of the 16 cases of PacketFacts::local_case.
  std::array<bool, 4> by_local{};
  std::array<std::array<uint8_t, 16>, 4> local_masks{};
  // When all four lists are such lists: what a packet adds in each case, bit 0
  // upload, bit 1 download.
  bool outcome_by_local = false;
  std::array<uint8_t, 16> outcome{};
  FilterShared* shared = nullptr;
  int live_index = 0;
  std::string name;
};

using FilterBits = std::array<uint64_t, kMaxWords>;

// A port range too long to index port by port, with the Filters whose rule it is.
struct PortRangeSet {
  uint16_t first = 0;
  uint16_t last = 0;
  bool source = false;       // the rule looks at the source port
  bool destination = false;  // and/or at the destination port
  bool exclude = false;      // an exclude rule's range
  FilterBits bits{};
};

// One address list (source include, source exclude, destination include,
// destination exclude) of every Filter, as bit sets: a list matches an address when
// its bit is set in the address's local class row, or in all four octet rows, or in
// the row of the frame's MAC address on that side, or in anything.
struct AddressListSets {
  // By the address's class: bit 0 one of this computer's, bit 1 in the local
  // network (which this computer's addresses are too). [4][words]
  std::vector<uint64_t> by_class;
  // Per octet position and value, the Filters whose one address or range rule
  // takes that octet: [4][256][words]. Exact for a Filter with at most one such
  // rule in the list; with more, their union (the Filter is then checked in full).
  std::vector<uint64_t> octets;
  bool octets_used = false;
  // Host names still without an address: could be any address.
  FilterBits anything{};
  // For IPv6 packets: those, and every host name and IPv6 prefix rule (the octet
  // rows stand for IPv4 addresses only).
  FilterBits anything6{};
  bool used = false;  // some Filter has a rule in this list
};

// Everything a capture thread needs, frozen at the last rebuild. Bit i of every
// Filter set stands for entries[i].
struct ActiveSnapshot {
  LocalSide local;
  std::vector<int> active_indexes;   // live indexes of all active Filters
  std::vector<ActiveEntry> entries;  // those that can match at all
  std::vector<std::shared_ptr<FilterShared>> keep_alive;
  std::vector<PreparedAddressRule> address_rules;
  std::vector<PortRule> port_rules;
  std::unique_ptr<HostSlot[]> hosts;
  bool uses_local = false;  // some rule asks for this computer or the local network
  int words = 0;
  // Filters that the bit sets below settle exactly; the others are only ruled out
  // by them and checked rule by rule when they remain.
  FilterBits exact{};
  FilterBits exact6{};  // the same for IPv6 packets
  // Exact: the Filters whose protocol lists pass each protocol.
  std::vector<uint64_t> protocol_pass;  // [256][words]
  std::array<AddressListSets, 4> lists;
  // MAC address rules, by address: an open-addressed table of keys (the six bytes
  // with bit 48 set; 0 marks a free slot) and per slot one row of the four lists'
  // Filters, words each.
  std::vector<uint64_t> mac_keys;
  std::vector<uint64_t> mac_rows;
  uint32_t mac_index_mask = 0;
  bool macs_used = false;
  // Ports: a Filter passes when it is in the include bits of the packet's ports (or
  // includes every port, or is not indexed) and not in their exclude bits.
  // The port index: a bit per port that some rule names, the number of named ports
  // below each 64 of them, and per named port (in port order, from row 1; row 0 is
  // empty) the Filters it brings in on the source side, on the destination side,
  // then rules out on the source side and on the destination side, words each.
  std::vector<uint64_t> port_bits;  // [1024], empty when no port is named
  std::vector<uint16_t> port_rank;  // [1024]
  std::vector<uint64_t> port_rows;
  std::vector<PortRangeSet> port_ranges;
  FilterBits port_include_all{};  // an include rule passes every port, or unindexed
  FilterBits port_exclude_all{};  // an exclude rule passes every port
  bool ports_used = false;        // some Filter does not simply pass every port
  // When there are at most 64 Filters, each settled by the local case alone and
  // passing every port (the default Filters among them): for each of the 16 cases,
  // those that count the packet as upload, and as download.
  bool all_by_local_case = false;
  std::array<uint64_t, 16> local_upload{};
  std::array<uint64_t, 16> local_download{};
};

inline void SetBit(uint64_t* words, int bit) {
  words[bit >> 6] |= uint64_t{1} << (bit & 63);
}

// What a packet adds to an entry whose four address lists are known: bit 0 upload,
// bit 1 download; 0 when the address steps rule the Filter out.
inline int Outcome(int a, int b) {
  if (a == 0 || b == 0) return 0;
  return (((a & kMatchSource) && (b & kMatchDestination)) ? 1 : 0) |
         (((a & kMatchDestination) && (b & kMatchSource)) ? 2 : 0);
}

// A prepared rule's kind for a rule that matches nothing at all.
constexpr uint8_t kAddressNothing = 0xFF;

// Whether a kind-3 text is an IPv6 address or prefix rather than a name or mask.
inline bool IsIpv6Text(const std::string& text) {
  return text.find(':') != std::string::npos;
}

// The matching form of rule; a host name still without an address is added to
// host_names and looked up by the capture threads.
PreparedAddressRule PrepareForMatching(const AddressRule& rule,
                                       std::vector<std::string>& host_names);

}  // namespace filters
