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
#include "filters/filter_matching.h"

namespace filters {

constexpr int kMaxWords = kMaxActiveFilters / 64;
// Up to this many matchable Filters, checking each one is cheaper than the
// candidate tables; beyond it the tables rule most of them out first.
constexpr int kPrefilterThreshold = 8;
// A port range this short is indexed port by port; longer ones are not indexed.
constexpr uint32_t kIndexedRangePorts = 16;
// Distinct ports the port index may hold; Filters beyond it are not indexed.
constexpr size_t kMaxIndexedPorts = 2048;
constexpr uint32_t kNoPort = 0xFFFFFFFF;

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

struct LocalSide {
  std::array<uint32_t, kMaxLocalAddresses> addresses{};
  int address_count = 0;
  uint32_t network = 0;
  uint32_t mask = 0xFFFFFFFF;
};

// A host name whose address was unknown when the snapshot was built. Capture
// threads look it up until the resolver has found it, then keep the address.
struct HostSlot {
  std::string name;
  std::atomic<uint32_t> address{0};
};

struct PreparedAddressRule {
  uint8_t kind = kAddressAll;
  std::array<uint8_t, 4> low{};   // kind 2
  std::array<uint8_t, 4> high{};  // kind 2
  uint32_t address = 0;           // kind 3, already and-ed with the mask
  uint32_t mask = 0;              // kind 3
  std::array<uint8_t, 6> mac{};   // kind 5
  int host = -1;                  // kind 3 waiting for a host name: its slot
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

struct PortIndexSlot {
  uint32_t key = kNoPort;
  std::array<uint64_t, kMaxWords> source{};
  std::array<uint64_t, kMaxWords> destination{};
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
  // Exact: the Filters whose protocol lists pass each protocol.
  std::vector<uint64_t> protocol_pass;  // [256][words]
  // Filters settled by the local case alone that pass every port, and for each of
  // the 16 cases those of them that count the packet as upload, and as download.
  std::array<uint64_t, kMaxWords> by_local_case{};
  std::vector<uint64_t> local_upload;    // [16][words]
  std::vector<uint64_t> local_download;  // [16][words]
  // One word, no candidate tables, and every Filter settled that way.
  bool all_by_local_case = false;
  bool prefilter = false;
  // Per list (source include, destination include) and octet position, the Filters
  // that some rule of the list could match with that octet value: [4][256][words].
  std::array<std::vector<uint64_t>, 2> octet_sets;
  std::array<bool, 2> octets_used{};
  // Ports: Filters whose include rules could pass a given source or destination
  // port, and those that are not indexed at all.
  std::vector<PortIndexSlot> port_index;
  uint32_t port_index_mask = 0;
  std::array<uint64_t, kMaxWords> port_unindexed{};
  bool ports_used = false;
};

inline void SetBit(uint64_t* words, int bit) {
  words[bit >> 6] |= uint64_t{1} << (bit & 63);
}
// The lowest count bits set, for count up to 64.
inline uint64_t LowBits(int count) {
  return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
}

// What a packet adds to an entry whose four address lists are known: bit 0 upload,
// bit 1 download; 0 when the address steps rule the Filter out.
inline int Outcome(int a, int b) {
  if (a == 0 || b == 0) return 0;
  return (((a & kMatchSource) && (b & kMatchDestination)) ? 1 : 0) |
         (((a & kMatchDestination) && (b & kMatchSource)) ? 2 : 0);
}

// The matching form of rule; a host name still without an address is added to
// host_names and looked up by the capture threads.
PreparedAddressRule PrepareForMatching(const AddressRule& rule,
                                       std::vector<std::string>& host_names);

}  // namespace filters
