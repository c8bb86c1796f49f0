#include "filters/filter_matching.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <utility>

#include "base/byte_codec.h"
#include "filters/published_pointer.h"
#include "platform/platform.h"
#include "resolver/host_hash.h"

namespace filters {

namespace {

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
uint32_t AddressValue(const uint8_t* octets) {
  return base::GetU32(octets);
}
uint32_t AddressValue(const std::array<uint8_t, 4>& octets) {
  return AddressValue(octets.data());
}
uint8_t Octet(uint32_t address, int i) {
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

struct EngineState {
  base::GrowableArray<Filter> live;
  LocalSide local;
  base::LocalTimeSnapshot last_time;
  bool rebuilt = false;
  PublishedPointer<ActiveSnapshot> active;
  std::atomic<bool> recording{false};
  std::atomic<DetailsSink> sink{nullptr};
};

[[gnu::always_inline]] inline EngineState& State() {
  static EngineState state;
  return state;
}

void SetBit(uint64_t* words, int bit) {
  words[bit >> 6] |= uint64_t{1} << (bit & 63);
}
// The lowest count bits set, for count up to 64.
uint64_t LowBits(int count) {
  return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
}

// ---- Matching one prepared rule --------------------------------------------

uint32_t HostSlotAddress(HostSlot& slot) {
  uint32_t address = slot.address.load(std::memory_order_relaxed);
  if (address != 0) return address;
  resolver::HostEntry* entry = resolver::FindHostByName(slot.name);
  if (entry == nullptr) return 0;
  address = resolver::HostAddress(*entry);
  if (address != 0) slot.address.store(address, std::memory_order_relaxed);
  return address;
}

bool InRange(const uint8_t* octets, const std::array<uint8_t, 4>& low,
             const std::array<uint8_t, 4>& high) {
  for (int i = 0; i < 4; ++i)
    if (octets[i] < low[i] || octets[i] > high[i]) return false;
  return true;
}

bool FrameMacEquals(const capture::Packet& packet, uint32_t at, const std::array<uint8_t, 6>& mac) {
  if (packet.frame == nullptr || packet.frame_bytes < at + 6) return false;
  for (int i = 0; i < 6; ++i)
    if (packet.frame[at + i] != mac[i]) return false;
  return true;
}

// What the rules of one packet may ask about it, worked out once per packet.
struct PacketFacts {
  const capture::Packet* packet;
  uint32_t source;
  uint32_t destination;
  int this_computer;  // match mask of "this computer only"
  int local_network;  // match mask of "all computers in the local network"
  int local_case;     // this_computer | local_network << 2
  HostSlot* hosts;
};

[[gnu::always_inline]] inline PacketFacts MakeFacts(const capture::Packet& packet,
                                                    const LocalSide& local, HostSlot* hosts,
                                                    bool with_local_side) {
  PacketFacts f{&packet, AddressValue(packet.source), AddressValue(packet.destination), 0, 0, 0,
                hosts};
  if (with_local_side) {
    int here = 0;
    // Most computers have one address; that case needs no loop.
    if (local.address_count == 1) {
      here = (local.addresses[0] == f.source ? kMatchSource : 0) |
             (local.addresses[0] == f.destination ? kMatchDestination : 0);
    } else {
      for (int i = 0; i < local.address_count; ++i) {
        here |= (local.addresses[i] == f.source ? kMatchSource : 0) |
                (local.addresses[i] == f.destination ? kMatchDestination : 0);
      }
    }
    f.this_computer = here;
    f.local_network = here | ((f.source & local.mask) == local.network ? kMatchSource : 0) |
                      ((f.destination & local.mask) == local.network ? kMatchDestination : 0);
    f.local_case = f.this_computer | f.local_network << 2;
  }
  return f;
}

[[gnu::always_inline]] inline int MatchPrepared(const PreparedAddressRule& rule,
                                                const PacketFacts& f) {
  switch (rule.kind) {
    case kAddressAll:
      return kMatchSource | kMatchDestination;
    case kAddressThisComputer:
      return f.this_computer;
    case kAddressRange:
      return (InRange(f.packet->source, rule.low, rule.high) ? kMatchSource : 0) |
             (InRange(f.packet->destination, rule.low, rule.high) ? kMatchDestination : 0);
    case kAddressHostOrMask: {
      uint32_t address = rule.address;
      uint32_t mask = rule.mask;
      if (rule.host >= 0) {
        address = HostSlotAddress(f.hosts[rule.host]);
        if (address == 0) return 0;
        mask = 0xFFFFFFFF;
      }
      return ((f.source & mask) == address ? kMatchSource : 0) |
             ((f.destination & mask) == address ? kMatchDestination : 0);
    }
    case kAddressLocalNetwork:
      return f.local_network;
    case kAddressMac:
      return (FrameMacEquals(*f.packet, 6, rule.mac) ? kMatchSource : 0) |
             (FrameMacEquals(*f.packet, 0, rule.mac) ? kMatchDestination : 0);
    default:
      return 0;
  }
}

// ---- Classifying -------------------------------------------------------------

int MatchAny(const PreparedAddressRule* rules, int count, const PacketFacts& f) {
  int mask = 0;
  for (int i = 0; i < count && mask != 3; ++i) mask |= MatchPrepared(rules[i], f);
  return mask;
}

int Exclude(const PreparedAddressRule* rules, int count, int mask, const PacketFacts& f) {
  for (int i = 0; i < count && mask != 0; ++i) mask &= ~MatchPrepared(rules[i], f);
  return mask;
}

// What a packet adds to an entry whose four address lists are known: bit 0 upload,
// bit 1 download; 0 when the address steps rule the Filter out.
int Outcome(int a, int b) {
  if (a == 0 || b == 0) return 0;
  return (((a & kMatchSource) && (b & kMatchDestination)) ? 1 : 0) |
         (((a & kMatchDestination) && (b & kMatchSource)) ? 2 : 0);
}

// Kept out of line: the Filters the local case settles do without it, and the
// loop that counts those stays small.
[[gnu::noinline]] void CountEntry(const ActiveSnapshot& snapshot, const ActiveEntry& entry,
                                  const PacketFacts& f, DetailsSink sink) {
  int outcome;
  if (entry.outcome_by_local) {
    outcome = entry.outcome[f.local_case];
    if (outcome == 0) return;
  } else {
    const PreparedAddressRule* rules = snapshot.address_rules.data();
    const auto& begin = entry.address_begin;
    const auto& count = entry.address_count;
    const int c = f.local_case;
    int a = entry.by_local[0] ? entry.local_masks[0][c] : MatchAny(rules + begin[0], count[0], f);
    if (a == 0) return;
    a = entry.by_local[1] ? a & ~entry.local_masks[1][c]
                          : Exclude(rules + begin[1], count[1], a, f);
    if (a == 0) return;
    int b = entry.by_local[2] ? entry.local_masks[2][c] : MatchAny(rules + begin[2], count[2], f);
    if (b == 0) return;
    b = entry.by_local[3] ? b & ~entry.local_masks[3][c]
                          : Exclude(rules + begin[3], count[3], b, f);
    // Zero, or both lists matched only the same one of the two addresses: the
    // outcome is 0 exactly then.
    outcome = Outcome(a, b);
    if (outcome == 0) return;
  }
  // The protocol steps were settled exactly by the candidate set.
  const capture::Packet& packet = *f.packet;
  if (!entry.ports_any) {
    const PortRule* include = snapshot.port_rules.data() + entry.port_begin[0];
    bool passed = false;
    for (int i = 0; i < entry.port_count[0] && !passed; ++i)
      passed = MatchPortRule(include[i], packet.source_port, packet.destination_port);
    if (!passed) return;
    const PortRule* excluded = snapshot.port_rules.data() + entry.port_begin[1];
    for (int i = 0; i < entry.port_count[1]; ++i)
      if (MatchPortRule(excluded[i], packet.source_port, packet.destination_port)) return;
  }
  if (sink != nullptr) {
    DetailsFilter details{entry.name, entry.live_index,
                          entry.shared->selected_details.load(std::memory_order_relaxed) != 0};
    sink(details, packet);
  }
  if (outcome & 1) entry.shared->hour_counter.AddUpload(packet.length);
  if (outcome & 2) entry.shared->hour_counter.AddDownload(packet.length);
}

template <int W>
void AndOctetSet(const ActiveSnapshot& snapshot, int list, const uint8_t* source,
                 const uint8_t* destination, uint64_t* candidates) {
  const uint64_t* table = snapshot.octet_sets[list].data();
  uint64_t from_source[W];
  uint64_t from_destination[W];
  for (int w = 0; w < W; ++w) {
    from_source[w] = table[source[0] * W + w];
    from_destination[w] = table[destination[0] * W + w];
  }
  for (int i = 1; i < 4; ++i) {
    const uint64_t* octet = table + i * 256 * W;
    for (int w = 0; w < W; ++w) {
      from_source[w] &= octet[source[i] * W + w];
      from_destination[w] &= octet[destination[i] * W + w];
    }
  }
  for (int w = 0; w < W; ++w) candidates[w] &= from_source[w] | from_destination[w];
}

const PortIndexSlot* FindPort(const ActiveSnapshot& snapshot, uint16_t port) {
  uint32_t i = (port * 0x9E3779B1u >> 16) & snapshot.port_index_mask;
  for (;;) {
    const PortIndexSlot& slot = snapshot.port_index[i];
    if (slot.key == port) return &slot;
    if (slot.key == kNoPort) return nullptr;
    i = (i + 1) & snapshot.port_index_mask;
  }
}

template <int W>
void Classify(const ActiveSnapshot& snapshot, const capture::Packet& packet, DetailsSink sink) {
  uint64_t candidates[W];
  const uint64_t* protocol = snapshot.protocol_pass.data() + packet.protocol * W;
  for (int w = 0; w < W; ++w) candidates[w] = protocol[w];
  if (snapshot.prefilter) {
    if (snapshot.octets_used[0])
      AndOctetSet<W>(snapshot, 0, packet.source, packet.destination, candidates);
    if (snapshot.octets_used[1])
      AndOctetSet<W>(snapshot, 1, packet.source, packet.destination, candidates);
    if (snapshot.ports_used) {
      uint64_t ports[W];
      for (int w = 0; w < W; ++w) ports[w] = snapshot.port_unindexed[w];
      if (const PortIndexSlot* s = FindPort(snapshot, packet.source_port))
        for (int w = 0; w < W; ++w) ports[w] |= s->source[w];
      if (const PortIndexSlot* s = FindPort(snapshot, packet.destination_port))
        for (int w = 0; w < W; ++w) ports[w] |= s->destination[w];
      for (int w = 0; w < W; ++w) candidates[w] &= ports[w];
    }
  }
  PacketFacts facts = MakeFacts(packet, snapshot.local, snapshot.hosts.get(), snapshot.uses_local);
  for (int w = 0; w < W; ++w) {
    uint64_t bits = candidates[w];
    if (sink == nullptr) {
      // Without details lines the order does not matter: the Filters that the
      // local case settles are counted straight from their bit sets.
      uint64_t settled = bits & snapshot.by_local_case[w];
      bits &= ~settled;
      uint64_t up = settled & snapshot.local_upload[facts.local_case * W + w];
      uint64_t down = settled & snapshot.local_download[facts.local_case * W + w];
      while (up != 0) {
        int bit = __builtin_ctzll(up);
        up &= up - 1;
        snapshot.entries[w * 64 + bit].shared->hour_counter.AddUpload(packet.length);
      }
      while (down != 0) {
        int bit = __builtin_ctzll(down);
        down &= down - 1;
        snapshot.entries[w * 64 + bit].shared->hour_counter.AddDownload(packet.length);
      }
    }
    while (bits != 0) {
      int bit = __builtin_ctzll(bits);
      bits &= bits - 1;
      CountEntry(snapshot, snapshot.entries[w * 64 + bit], facts, sink);
    }
  }
}

[[gnu::noinline]] void ClassifyAny(const ActiveSnapshot& snapshot, const capture::Packet& packet,
                                   DetailsSink sink) {
  switch (snapshot.words) {
    case 1:
      Classify<1>(snapshot, packet, sink);
      break;
    case 2:
      Classify<2>(snapshot, packet, sink);
      break;
    case 3:
      Classify<3>(snapshot, packet, sink);
      break;
    default:
      Classify<4>(snapshot, packet, sink);
      break;
  }
}

// ---- Building a snapshot -------------------------------------------------------

using OctetSets = std::array<std::array<bool, 256>, 4>;

// Adds to sets every octet value that rule could match at each position. Rules
// that can only be told apart by the frame, or whose host is still unknown, could
// match any address.
void AddRuleOctets(const PreparedAddressRule& rule, const LocalSide& local, OctetSets& sets) {
  auto add_local_addresses = [&] {
    for (int a = 0; a < local.address_count; ++a)
      for (int i = 0; i < 4; ++i) sets[i][Octet(local.addresses[a], i)] = true;
  };
  auto add_masked = [&](uint32_t address, uint32_t mask) {
    // Values v with (v and m) = a per octet; none when a has bits outside m.
    for (int i = 0; i < 4; ++i)
      for (int v = 0; v < 256; ++v)
        if ((v & Octet(mask, i)) == Octet(address, i)) sets[i][v] = true;
  };
  switch (rule.kind) {
    case kAddressThisComputer:
      add_local_addresses();
      break;
    case kAddressRange:
      for (int i = 0; i < 4; ++i)
        if (rule.low[i] > rule.high[i]) return;  // contains no address at all
      for (int i = 0; i < 4; ++i)
        for (int v = rule.low[i]; v <= rule.high[i]; ++v) sets[i][v] = true;
      break;
    case kAddressHostOrMask:
      if (rule.host < 0) {
        add_masked(rule.address, rule.mask);
        break;
      }
      [[fallthrough]];
    case kAddressAll:
    case kAddressMac:
      for (auto& octet : sets) octet.fill(true);
      break;
    case kAddressLocalNetwork:
      add_masked(local.network, local.mask);
      add_local_addresses();
      break;
    default:
      break;  // matches nothing
  }
}

// The ports a port include rule needs on the source side or the destination side
// for it to pass, or false when the rule passes too many ports to list.
bool RulePorts(const PortRule& rule, std::vector<uint16_t>& source,
               std::vector<uint16_t>& destination) {
  auto expand = [](uint8_t kind, uint32_t first, uint32_t last, std::vector<uint16_t>& out) {
    if (kind == kPortThis) {
      if (first <= 0xFFFF) out.push_back(static_cast<uint16_t>(first));
      return true;
    }
    if (kind == kPortRange) {
      if (last > 0xFFFF) last = 0xFFFF;
      if (first > last) return true;  // no port at all
      if (last - first + 1 > kIndexedRangePorts) return false;
      for (uint32_t p = first; p <= last; ++p) out.push_back(static_cast<uint16_t>(p));
      return true;
    }
    return kind == kPortNever;  // any port is too many; never needs none
  };
  if (!IsAdvanced(rule)) {
    std::vector<uint16_t> ports;
    if (!expand(SimpleKind(rule), rule.first, rule.last, ports)) return false;
    source.insert(source.end(), ports.begin(), ports.end());
    destination.insert(destination.end(), ports.begin(), ports.end());
    return true;
  }
  uint8_t source_kind = SourceKind(rule);
  uint8_t destination_kind = DestinationKind(rule);
  if (source_kind == kPortNever || destination_kind == kPortNever) return true;
  // Both sides must hold: listing the ports of either side is enough.
  std::vector<uint16_t> ports;
  if (source_kind != kPortAny && expand(source_kind, SourceFirst(rule), SourceLast(rule), ports)) {
    source.insert(source.end(), ports.begin(), ports.end());
    return true;
  }
  ports.clear();
  if (destination_kind != kPortAny &&
      expand(destination_kind, DestinationFirst(rule), DestinationLast(rule), ports)) {
    destination.insert(destination.end(), ports.begin(), ports.end());
    return true;
  }
  return false;
}

bool PassesEveryPort(const PortRule& rule) {
  if (!IsAdvanced(rule)) return SimpleKind(rule) == kPortAny;
  return SourceKind(rule) == kPortAny && DestinationKind(rule) == kPortAny;
}

// The matching form of rule; a host name still without an address is added to
// host_names and looked up by the capture threads.
PreparedAddressRule PrepareForMatching(const AddressRule& rule,
                                       std::vector<std::string>& host_names) {
  PreparedAddressRule p;
  p.kind = rule.kind;
  switch (rule.kind) {
    case kAddressRange:
      p.low = rule.first;
      p.high = rule.second;
      break;
    case kAddressHostOrMask:
      p.mask = AddressValue(rule.second);
      p.address = AddressValue(rule.first) & p.mask;
      if (AddressValue(rule.first) == 0 && !IsIpMaskText(rule.text)) {
        p.host = static_cast<int>(host_names.size());
        host_names.push_back(rule.text);
      }
      break;
    case kAddressMac:
      p.mac = {rule.first[0], rule.first[1],  rule.first[2],
               rule.first[3], rule.second[0], rule.second[1]};
      break;
    default:
      break;
  }
  return p;
}

bool HoldsKind(const RuleList<AddressRule>& list, uint8_t kind) {
  return std::any_of(list.begin(), list.end(),
                     [kind](const AddressRule& r) { return r.kind == kind; });
}

// Fills the entry's tables for the lists that can be decided from the local case
// alone. An include list holding "all addresses" is one whatever else it holds.
void PrepareLocalTables(ActiveEntry& entry, RuleList<AddressRule>* const lists[4]) {
  for (int l = 0; l < 4; ++l) {
    bool include = l % 2 == 0;
    bool all = include && HoldsKind(*lists[l], kAddressAll);
    bool local_only = std::all_of(lists[l]->begin(), lists[l]->end(), [](const AddressRule& r) {
      return r.kind == kAddressAll || r.kind == kAddressThisComputer ||
             r.kind == kAddressLocalNetwork || r.kind > kAddressMac;
    });
    entry.by_local[l] = all || local_only;
    if (!entry.by_local[l]) continue;
    for (int c = 0; c < 16; ++c) {
      int mask = 0;
      for (const AddressRule& r : *lists[l]) {
        if (r.kind == kAddressAll) mask = 3;
        if (r.kind == kAddressThisComputer) mask |= c & 3;
        if (r.kind == kAddressLocalNetwork) mask |= c >> 2;
      }
      entry.local_masks[l][c] = static_cast<uint8_t>(all ? 3 : mask);
    }
  }
  entry.outcome_by_local =
      std::all_of(entry.by_local.begin(), entry.by_local.end(), [](bool b) { return b; });
  if (!entry.outcome_by_local) return;
  for (int c = 0; c < 16; ++c) {
    int a = entry.local_masks[0][c] & ~entry.local_masks[1][c];
    int b = entry.local_masks[2][c] & ~entry.local_masks[3][c];
    entry.outcome[c] = static_cast<uint8_t>(Outcome(a, b));
  }
}

std::unique_ptr<ActiveSnapshot> BuildSnapshot() {
  EngineState& state = State();
  auto snapshot = std::make_unique<ActiveSnapshot>();
  ActiveSnapshot& s = *snapshot;
  s.local = state.local;
  std::vector<std::string> host_names;
  std::vector<const FilterConfig*> configs;

  for (int index = 0; state.rebuilt && index < state.live.Count(); ++index) {
    Filter& filter = state.live[index];
    if (!IsActiveAt(filter.config, state.last_time)) continue;
    if (static_cast<int>(s.active_indexes.size()) == kMaxActiveFilters) break;
    s.active_indexes.push_back(index);
    FilterConfig& c = filter.config;
    // A Filter with an empty include list never counts anything.
    if (c.source_include.count == 0 || c.destination_include.count == 0 ||
        c.protocol_include.count == 0 || c.port_include.count == 0)
      continue;
    // Nor does one whose exclude list holds "all addresses".
    if (HoldsKind(c.source_exclude, kAddressAll) || HoldsKind(c.destination_exclude, kAddressAll))
      continue;
    ActiveEntry entry;
    RuleList<AddressRule>* lists[4] = {&c.source_include, &c.source_exclude, &c.destination_include,
                                       &c.destination_exclude};
    for (int l = 0; l < 4; ++l) {
      entry.address_begin[l] = static_cast<uint32_t>(s.address_rules.size());
      entry.address_count[l] = lists[l]->count;
      for (AddressRule& rule : *lists[l]) {
        // Rules still without an address get one more chance here, on this thread.
        if (rule.kind == kAddressHostOrMask && AddressValue(rule.first) == 0)
          PrepareAddressRule(rule);
        s.address_rules.push_back(PrepareForMatching(rule, host_names));
      }
    }
    const RuleList<PortRule>* ports[2] = {&c.port_include, &c.port_exclude};
    for (int l = 0; l < 2; ++l) {
      entry.port_begin[l] = static_cast<uint32_t>(s.port_rules.size());
      entry.port_count[l] = ports[l]->count;
      for (const PortRule& rule : *ports[l]) s.port_rules.push_back(rule);
    }
    PrepareLocalTables(entry, lists);
    for (const RuleList<AddressRule>* list : lists)
      if (HoldsKind(*list, kAddressThisComputer) || HoldsKind(*list, kAddressLocalNetwork))
        s.uses_local = true;
    entry.ports_any = c.port_exclude.count == 0 &&
                      std::any_of(c.port_include.begin(), c.port_include.end(), PassesEveryPort);
    entry.shared = filter.shared.get();
    entry.live_index = index;
    entry.name = c.name;
    s.keep_alive.push_back(filter.shared);
    s.entries.push_back(std::move(entry));
    configs.push_back(&c);
  }

  s.hosts = std::make_unique<HostSlot[]>(host_names.size());
  for (size_t i = 0; i < host_names.size(); ++i) s.hosts[i].name = host_names[i];

  const int count = static_cast<int>(s.entries.size());
  const int words = std::max(1, (count + 63) / 64);
  s.words = words;

  s.protocol_pass.assign(256 * words, 0);
  for (int f = 0; f < count; ++f) {
    const FilterConfig& c = *configs[f];
    for (int p = 0; p < 256; ++p) {
      uint8_t protocol = static_cast<uint8_t>(p);
      bool included =
          std::any_of(c.protocol_include.begin(), c.protocol_include.end(),
                      [&](const ProtocolRule& r) { return MatchProtocolRule(r, protocol); });
      bool excluded =
          std::any_of(c.protocol_exclude.begin(), c.protocol_exclude.end(),
                      [&](const ProtocolRule& r) { return MatchProtocolRule(r, protocol); });
      if (included && !excluded) SetBit(&s.protocol_pass[p * words], f);
    }
  }

  s.local_upload.assign(16 * words, 0);
  s.local_download.assign(16 * words, 0);
  for (int f = 0; f < count; ++f) {
    const ActiveEntry& entry = s.entries[f];
    if (!entry.outcome_by_local || !entry.ports_any) continue;
    SetBit(s.by_local_case.data(), f);
    for (int c = 0; c < 16; ++c) {
      if (entry.outcome[c] & 1) SetBit(&s.local_upload[c * words], f);
      if (entry.outcome[c] & 2) SetBit(&s.local_download[c * words], f);
    }
  }

  s.prefilter = count > kPrefilterThreshold;
  s.all_by_local_case = words == 1 && !s.prefilter && s.by_local_case[0] == LowBits(count);
  if (!s.prefilter) return snapshot;

  // Address candidate tables for the source and the destination include lists.
  const int include_lists[2] = {0, 2};
  for (int t = 0; t < 2; ++t) {
    std::vector<uint64_t>& table = s.octet_sets[t];
    table.assign(4 * 256 * words, 0);
    for (int f = 0; f < count; ++f) {
      const ActiveEntry& entry = s.entries[f];
      OctetSets sets{};
      int list = include_lists[t];
      for (int r = 0; r < entry.address_count[list]; ++r)
        AddRuleOctets(s.address_rules[entry.address_begin[list] + r], s.local, sets);
      for (int i = 0; i < 4; ++i) {
        for (int v = 0; v < 256; ++v) {
          if (sets[i][v])
            SetBit(&table[(i * 256 + v) * words], f);
          else
            s.octets_used[t] = true;
        }
      }
    }
  }

  // Port index: the ports each Filter's include rules need on either side.
  std::map<uint16_t, std::pair<std::array<uint64_t, kMaxWords>, std::array<uint64_t, kMaxWords>>>
      by_port;
  for (int f = 0; f < count; ++f) {
    const ActiveEntry& entry = s.entries[f];
    std::vector<uint16_t> source;
    std::vector<uint16_t> destination;
    bool indexed = true;
    for (int r = 0; r < entry.port_count[0] && indexed; ++r)
      indexed = RulePorts(s.port_rules[entry.port_begin[0] + r], source, destination);
    size_t fresh = 0;
    for (uint16_t p : source) fresh += by_port.count(p) == 0;
    for (uint16_t p : destination) fresh += by_port.count(p) == 0;
    if (!indexed || by_port.size() + fresh > kMaxIndexedPorts) {
      SetBit(s.port_unindexed.data(), f);
      continue;
    }
    s.ports_used = true;
    for (uint16_t p : source) SetBit(by_port[p].first.data(), f);
    for (uint16_t p : destination) SetBit(by_port[p].second.data(), f);
  }
  if (s.ports_used) {
    uint32_t size = 16;
    while (size < 2 * by_port.size()) size *= 2;
    s.port_index.assign(size, PortIndexSlot());
    s.port_index_mask = size - 1;
    for (const auto& [port, sets] : by_port) {
      uint32_t i = (port * 0x9E3779B1u >> 16) & s.port_index_mask;
      while (s.port_index[i].key != kNoPort) i = (i + 1) & s.port_index_mask;
      s.port_index[i].key = port;
      s.port_index[i].source = sets.first;
      s.port_index[i].destination = sets.second;
    }
  }
  return snapshot;
}

void Publish() {
  State().active.Publish(BuildSnapshot());
}

// One rule checked on the user-interface thread, against the local side set here
// rather than a snapshot's.
int MatchWithLocalSide(const AddressRule& rule, const capture::Packet& packet) {
  std::vector<std::string> host_names;
  PreparedAddressRule prepared = PrepareForMatching(rule, host_names);
  HostSlot host;
  if (!host_names.empty()) host.name = host_names[0];
  prepared.host = host_names.empty() ? -1 : 0;
  return MatchPrepared(prepared, MakeFacts(packet, State().local, &host, true));
}

}  // namespace

// ---- Rules ---------------------------------------------------------------------

bool IsIpMaskText(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == '*'; });
}

void PrepareAddressRule(AddressRule& rule) {
  if (rule.kind != kAddressHostOrMask) return;
  if (IsIpMaskText(rule.text)) {
    const std::string& text = rule.text;
    size_t at = 0;  // start of the next part; beyond the end once the text ran out
    for (int i = 0; i < 4; ++i) {
      bool missing = at > text.size();
      size_t end = missing ? std::string::npos : text.find('.', at);
      std::string part =
          missing ? std::string() : text.substr(at, end == std::string::npos ? end : end - at);
      uint32_t value = 0;
      for (size_t k = 0; k < part.size() && part[k] >= '0' && part[k] <= '9'; ++k)
        value = (value * 10 + static_cast<uint32_t>(part[k] - '0')) & 0xFFFF;
      // A number above 255 keeps its low byte, as a byte store of it would.
      rule.first[i] = static_cast<uint8_t>(value);
      rule.second[i] = !missing && part.find('*') != std::string::npos ? 0 : 0xFF;
      at = end == std::string::npos ? text.size() + 1 : end + 1;
    }
    return;
  }
  resolver::HostEntry* entry = resolver::FindHostByName(rule.text);
  uint32_t address = entry != nullptr ? resolver::HostAddress(*entry) : 0;
  for (int i = 0; i < 4; ++i) {
    rule.first[i] = Octet(address, i);
    rule.second[i] = 0xFF;
  }
}

int MatchAddressRule(AddressRule& rule, const capture::Packet& packet) {
  if (rule.kind == kAddressHostOrMask && AddressValue(rule.first) == 0) PrepareAddressRule(rule);
  return MatchWithLocalSide(rule, packet);
}

bool MatchProtocolRule(const ProtocolRule& rule, uint8_t protocol) {
  switch (rule.kind) {
    case kProtocolAll:
      return true;
    case kProtocolThis:
      return protocol == rule.first;
    case kProtocolRange:
      return rule.first <= protocol && protocol <= rule.last;
    default:
      return false;
  }
}

bool MatchPortRule(const PortRule& rule, uint16_t source_port, uint16_t destination_port) {
  if (!IsAdvanced(rule)) {
    switch (SimpleKind(rule)) {
      case kPortAny:
        return true;
      case kPortThis:
        return source_port == rule.first || destination_port == rule.first;
      case kPortRange:
        return (rule.first <= source_port && source_port <= rule.last) ||
               (rule.first <= destination_port && destination_port <= rule.last);
      default:
        return false;
    }
  }
  auto side = [](uint8_t kind, uint16_t port, uint16_t first, uint16_t last) {
    switch (kind) {
      case kPortAny:
        return true;
      case kPortThis:
        return port == first;
      case kPortRange:
        return first <= port && port <= last;
      default:
        return false;
    }
  };
  return side(SourceKind(rule), source_port, SourceFirst(rule), SourceLast(rule)) &&
         side(DestinationKind(rule), destination_port, DestinationFirst(rule),
              DestinationLast(rule));
}

bool IsActiveAt(const FilterConfig& config, const base::LocalTimeSnapshot& now) {
  if (!config.enabled || now.weekday > 6 || !config.active_days[now.weekday]) return false;
  int minute = now.hour * 60 + now.minute;
  bool inside = config.active_from <= minute && minute <= config.active_to;
  return inside != (config.time_mode == kTimeExclude);
}

// ---- The live list and the active snapshot -------------------------------------

base::GrowableArray<Filter>& LiveFilters() {
  return State().live;
}

void RebuildActiveFilters(const base::LocalTimeSnapshot& now) {
  State().last_time = now;
  State().rebuilt = true;
  Publish();
}

std::vector<int> ActiveFilterIndexes() {
  const ActiveSnapshot* snapshot = State().active.Current();
  return snapshot != nullptr ? snapshot->active_indexes : std::vector<int>();
}

void RefreshLocalAddresses() {
  std::string name = platform::LocalHostName();
  if (name.size() > 260) name.resize(260);
  if (name.empty()) return;
  std::vector<uint32_t> addresses = platform::ResolveHostName(name);
  if (addresses.empty()) return;
  SetLocalAddresses(addresses.data(), static_cast<int>(addresses.size()));
}

void SetLocalAddresses(const uint32_t* addresses, int count) {
  LocalSide& local = State().local;
  local.address_count = std::clamp(count, 0, kMaxLocalAddresses);
  for (int i = 0; i < local.address_count; ++i) local.addresses[i] = addresses[i];
  Publish();
}

std::vector<uint32_t> LocalAddresses() {
  const LocalSide& local = State().local;
  return std::vector<uint32_t>(local.addresses.begin(),
                               local.addresses.begin() + local.address_count);
}

void SetLocalNetwork(const uint8_t address[4], const uint8_t mask[4]) {
  State().local.network = AddressValue(address);
  State().local.mask = AddressValue(mask);
  Publish();
}

void ReleaseActiveSnapshot() {
  State().active.Release();
}

int RetiredSnapshotCount() {
  return State().active.RetiredCount();
}
int ReclaimSnapshots() {
  return State().active.Reclaim();
}

void ResetFilterEngine() {
  EngineState& state = State();
  state.live.Clear();
  state.local = LocalSide();
  state.rebuilt = false;
  state.last_time = base::LocalTimeSnapshot();
  state.recording.store(false);
  state.sink.store(nullptr);
  state.active.Release();  // the calling thread may have classified
  Publish();
  state.active.Reclaim();
}

void SetDetailsRecording(bool recording) {
  State().recording.store(recording, std::memory_order_relaxed);
}

void SetDetailsSink(DetailsSink sink) {
  State().sink.store(sink, std::memory_order_release);
}

// ---- Capture threads -------------------------------------------------------------

void ClassifyPacket(const capture::Packet& packet) {
  EngineState& state = State();
  const ActiveSnapshot* snapshot = state.active.Acquire();
  if (snapshot == nullptr || snapshot->entries.empty()) return;
  DetailsSink sink = state.recording.load(std::memory_order_relaxed)
                         ? state.sink.load(std::memory_order_acquire)
                         : nullptr;
  if (snapshot->all_by_local_case && sink == nullptr) {
    // The common case, the default Filters among them: a few Filters that the
    // local case settles, no details lines. Two table reads decide them all.
    const ActiveSnapshot& s = *snapshot;
    PacketFacts facts = MakeFacts(packet, s.local, nullptr, s.uses_local);
    uint64_t bits = s.protocol_pass[packet.protocol];
    uint64_t up = bits & s.local_upload[facts.local_case];
    uint64_t down = bits & s.local_download[facts.local_case];
    for (; up != 0; up &= up - 1)
      s.entries[__builtin_ctzll(up)].shared->hour_counter.AddUpload(packet.length);
    for (; down != 0; down &= down - 1)
      s.entries[__builtin_ctzll(down)].shared->hour_counter.AddDownload(packet.length);
    return;
  }
  ClassifyAny(*snapshot, packet, sink);
}

}  // namespace filters
