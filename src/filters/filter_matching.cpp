#include "filters/filter_matching.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "base/byte_codec.h"
#include "filters/active_snapshot.h"
#include "filters/engine_state.h"
#include "resolver/host_hash.h"

namespace filters {

namespace {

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

resolver::HostEntry* HostSlotEntry(HostSlot& slot) {
  resolver::HostEntry* entry = slot.entry.load(std::memory_order_relaxed);
  if (entry != nullptr) return entry;
  entry = resolver::FindHostByName(slot.name);
  if (entry != nullptr) slot.entry.store(entry, std::memory_order_relaxed);
  return entry;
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
  bool ipv6;
};

// Link-local fe80::/10, unique local fc00::/7 and multicast ff00::/8: always in
// the local network.
bool IsLocalScope6(const uint8_t* a) {
  return (a[0] == 0xFE && (a[1] & 0xC0) == 0x80) || (a[0] & 0xFE) == 0xFC || a[0] == 0xFF;
}

// The IPv6 side of MakeFacts, out of line so the IPv4 path stays as small as it was.
[[gnu::noinline]] void MakeFacts6(PacketFacts& f, const LocalSide& local) {
  const uint8_t* source = f.packet->source;
  const uint8_t* destination = f.packet->destination;
  int here = 0;
  for (int i = 0; i < local.address6_count; ++i) {
    here |= (std::memcmp(local.addresses6[i].data(), source, 16) == 0 ? kMatchSource : 0) |
            (std::memcmp(local.addresses6[i].data(), destination, 16) == 0 ? kMatchDestination : 0);
  }
  int network = here | (IsLocalScope6(source) ? kMatchSource : 0) |
                (IsLocalScope6(destination) ? kMatchDestination : 0);
  for (int i = 0; i < local.prefix6_count && network != 3; ++i) {
    const Ipv6Prefix& prefix = local.prefixes6[i];
    network |=
        (base::InIpv6Prefix(prefix.address.data(), source, prefix.bits) ? kMatchSource : 0) |
        (base::InIpv6Prefix(prefix.address.data(), destination, prefix.bits) ? kMatchDestination
                                                                             : 0);
  }
  f.this_computer = here;
  f.local_network = network;
  f.local_case = f.this_computer | f.local_network << 2;
}

[[gnu::always_inline]] inline PacketFacts MakeFacts(const capture::Packet& packet,
                                                    const LocalSide& local, HostSlot* hosts,
                                                    bool with_local_side) {
  PacketFacts f{&packet, AddressValue(packet.source), AddressValue(packet.destination), 0, 0, 0,
                hosts,   capture::IsIpv6(packet)};
  if (__builtin_expect(f.ipv6, 0)) {
    if (with_local_side) MakeFacts6(f, local);
  } else if (with_local_side) {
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

// A kind-3 rule where IPv6 takes part: an IPv6 packet, or an IPv6 prefix rule.
[[gnu::noinline]] int MatchHostOrMask6(const PreparedAddressRule& rule, const PacketFacts& f) {
  if (!f.ipv6) return 0;  // an IPv6 prefix holds no IPv4 address
  const uint8_t* source = f.packet->source;
  const uint8_t* destination = f.packet->destination;
  if (rule.ipv6) {
    const uint8_t* prefix = rule.prefix6.address.data();
    return (base::InIpv6Prefix(prefix, source, rule.prefix6.bits) ? kMatchSource : 0) |
           (base::InIpv6Prefix(prefix, destination, rule.prefix6.bits) ? kMatchDestination : 0);
  }
  if (rule.host6 < 0) return 0;  // an IPv4 mask
  resolver::HostEntry* entry = HostSlotEntry(f.hosts[rule.host6]);
  if (entry == nullptr) return 0;
  return (resolver::HostHasAddress6(*entry, source) ? kMatchSource : 0) |
         (resolver::HostHasAddress6(*entry, destination) ? kMatchDestination : 0);
}

[[gnu::always_inline]] inline int MatchPrepared(const PreparedAddressRule& rule,
                                                const PacketFacts& f) {
  switch (rule.kind) {
    case kAddressAll:
      return kMatchSource | kMatchDestination;
    case kAddressThisComputer:
      return f.this_computer;
    case kAddressRange:
      if (f.ipv6) return 0;  // an IPv4 range
      return (InRange(f.packet->source, rule.low, rule.high) ? kMatchSource : 0) |
             (InRange(f.packet->destination, rule.low, rule.high) ? kMatchDestination : 0);
    case kAddressHostOrMask: {
      if (f.ipv6 || rule.ipv6) return MatchHostOrMask6(rule, f);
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

// Where a packet's bytes go: straight into the Filters' hour counters, or, for a
// batch of packets, into sums per Filter that go into the counters once per batch
// (one indivisible addition per Filter and batch instead of one per packet).
class DirectCounts {
 public:
  explicit DirectCounts(const ActiveSnapshot& snapshot) : snapshot_(snapshot) {}
  void Upload(int entry, uint32_t bytes) {
    snapshot_.entries[entry].shared->hour_counter.AddUpload(bytes);
  }
  void Download(int entry, uint32_t bytes) {
    snapshot_.entries[entry].shared->hour_counter.AddDownload(bytes);
  }
  void Flush() {}

 private:
  const ActiveSnapshot& snapshot_;
};

class BatchCounts {
 public:
  explicit BatchCounts(const ActiveSnapshot& snapshot) : snapshot_(snapshot) {
    std::memset(sums_, 0, sizeof(sums_[0]) * snapshot.entries.size());
  }
  void Upload(int entry, uint32_t bytes) { sums_[entry][0] += bytes; }
  void Download(int entry, uint32_t bytes) { sums_[entry][1] += bytes; }
  void Flush() {
    const int count = static_cast<int>(snapshot_.entries.size());
    for (int entry = 0; entry < count; ++entry) {
      base::AtomicTrafficCounter& counter = snapshot_.entries[entry].shared->hour_counter;
      if (sums_[entry][0] != 0) counter.AddUpload(sums_[entry][0]);
      if (sums_[entry][1] != 0) counter.AddDownload(sums_[entry][1]);
    }
  }

 private:
  const ActiveSnapshot& snapshot_;
  uint64_t sums_[kMaxActiveFilters][2];  // the first entries.size() rows are used
};

// Kept out of line: the Filters the local case settles do without it, and the
// loop that counts those stays small.
template <typename Counts>
[[gnu::noinline]] void CountEntry(const ActiveSnapshot& snapshot, int index, const PacketFacts& f,
                                  DetailsSink sink, Counts& counts) {
  const ActiveEntry& entry = snapshot.entries[index];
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
  if (outcome & 1) counts.Upload(index, packet.length);
  if (outcome & 2) counts.Download(index, packet.length);
}

// The Filters whose list matches the address: octets in packet order.
template <int W>
[[gnu::always_inline]] inline void OctetMatch(const uint64_t* table, const uint8_t* address,
                                              uint64_t* out) {
  for (int w = 0; w < W; ++w) out[w] = table[address[0] * W + w];
  for (int i = 1; i < 4; ++i) {
    const uint64_t* octet = table + i * 256 * W;
    for (int w = 0; w < W; ++w) out[w] &= octet[address[i] * W + w];
  }
}

// The row of bit sets of a key in an index, or null when the key has none.
template <typename Key>
[[gnu::always_inline]] inline const uint64_t* FindRow(const std::vector<Key>& keys, uint32_t slot,
                                                      Key key, Key empty, uint32_t mask,
                                                      const uint64_t* rows, int row_words) {
  for (;;) {
    Key k = keys[slot];
    if (k == key) return rows + static_cast<size_t>(slot) * row_words;
    if (k == empty) return nullptr;
    slot = (slot + 1) & mask;
  }
}

// The row of a port: 0, the empty row, for a port no rule names; else 1 + the
// number of named ports below it. Without a branch, from an 8 KiB bit map.
[[gnu::always_inline]] inline uint32_t PortRow(const ActiveSnapshot& snapshot, uint16_t port) {
  const uint64_t bits = snapshot.port_bits[port >> 6];
  const uint64_t below = bits & ((uint64_t{1} << (port & 63)) - 1);
  const uint32_t named = (bits >> (port & 63)) & 1;
  return named * (snapshot.port_rank[port >> 6] + CountBits(below) + 1);
}

// The Filters whose ports pass, exactly for the exact ones.
template <int W>
[[gnu::always_inline]] inline void PortMatch(const ActiveSnapshot& snapshot,
                                             const capture::Packet& packet, uint64_t* out) {
  uint64_t include[W];
  uint64_t exclude[W];
  for (int w = 0; w < W; ++w) {
    include[w] = snapshot.port_include_all[w];
    exclude[w] = snapshot.port_exclude_all[w];
  }
  if (!snapshot.port_rows.empty()) {
    const uint64_t* source =
        snapshot.port_rows.data() + PortRow(snapshot, packet.source_port) * 4 * W;
    const uint64_t* destination =
        snapshot.port_rows.data() + PortRow(snapshot, packet.destination_port) * 4 * W;
    for (int w = 0; w < W; ++w) {
      include[w] |= source[w] | destination[W + w];
      exclude[w] |= source[2 * W + w] | destination[3 * W + w];
    }
  }
  for (const PortRangeSet& range : snapshot.port_ranges) {
    // In the range when port - first, taken unsigned, is at most last - first.
    const uint32_t span = range.last - range.first;
    uint64_t hit =
        (range.source & (static_cast<uint16_t>(packet.source_port - range.first) <= span)) |
        (range.destination &
         (static_cast<uint16_t>(packet.destination_port - range.first) <= span));
    const uint64_t mask = 0 - hit;
    const uint64_t into_include = range.exclude ? 0 : mask;
    const uint64_t into_exclude = range.exclude ? mask : 0;
    for (int w = 0; w < W; ++w) {
      include[w] |= range.bits[w] & into_include;
      exclude[w] |= range.bits[w] & into_exclude;
    }
  }
  for (int w = 0; w < W; ++w) out[w] &= include[w] & ~exclude[w];
}

// One packet, its IP version known at compile time: the IPv4 path carries no
// IPv6 choice.
template <int W, typename Counts, bool ipv6>
[[gnu::always_inline]] inline void Classify(const ActiveSnapshot& snapshot,
                                            const capture::Packet& packet, DetailsSink sink,
                                            Counts& counts) {
  uint64_t candidates[W];
  const uint64_t* protocol = snapshot.protocol_pass.data() + packet.protocol * W;
  for (int w = 0; w < W; ++w) candidates[w] = protocol[w];
  if (snapshot.ports_used) PortMatch<W>(snapshot, packet, candidates);

  PacketFacts facts = MakeFacts(packet, snapshot.local, snapshot.hosts.get(), snapshot.uses_local);
  // The classes of the two addresses: bit 0 this computer's, bit 1 the local network's.
  const int source_class = (facts.this_computer & 1) | (facts.local_network & 1) << 1;
  const int destination_class = (facts.this_computer >> 1) | (facts.local_network >> 1) << 1;
  // Rows of the MAC index: W words for each of the four lists.
  const uint64_t* source_mac = nullptr;
  const uint64_t* destination_mac = nullptr;
  if (snapshot.macs_used && packet.frame != nullptr) {
    const uint32_t mask = snapshot.mac_index_mask;
    auto find = [&](const uint8_t* mac) {
      uint64_t key = MacKey(mac);
      return FindRow<uint64_t>(snapshot.mac_keys, MacSlotOf(key, mask), key, 0, mask,
                               snapshot.mac_rows.data(), 4 * W);
    };
    if (packet.frame_bytes >= 6) destination_mac = find(packet.frame);
    if (packet.frame_bytes >= 12) source_mac = find(packet.frame + 6);
  }
  // Per list, the Filters it matches on the packet's source and on its destination.
  uint64_t on_source[4][W];
  uint64_t on_destination[4][W];
  for (int l = 0; l < 4; ++l) {
    const AddressListSets& list = snapshot.lists[l];
    if (!list.used) {
      for (int w = 0; w < W; ++w) on_source[l][w] = on_destination[l][w] = 0;
      continue;
    }
    const uint64_t* by_source = list.by_class.data() + source_class * W;
    const uint64_t* by_destination = list.by_class.data() + destination_class * W;
    const FilterBits& anything = ipv6 ? list.anything6 : list.anything;
    for (int w = 0; w < W; ++w) {
      on_source[l][w] = by_source[w] | anything[w];
      on_destination[l][w] = by_destination[w] | anything[w];
    }
    // The octet rows hold IPv4 rules only, none of which an IPv6 address meets.
    if (list.octets_used && !ipv6) {
      uint64_t octets[W];
      OctetMatch<W>(list.octets.data(), packet.source, octets);
      for (int w = 0; w < W; ++w) on_source[l][w] |= octets[w];
      OctetMatch<W>(list.octets.data(), packet.destination, octets);
      for (int w = 0; w < W; ++w) on_destination[l][w] |= octets[w];
    }
    if (source_mac)
      for (int w = 0; w < W; ++w) on_source[l][w] |= source_mac[l * W + w];
    if (destination_mac)
      for (int w = 0; w < W; ++w) on_destination[l][w] |= destination_mac[l * W + w];
  }

  for (int w = 0; w < W; ++w) {
    uint64_t bits = candidates[w];
    if (bits == 0) continue;
    // Upload: the source list takes the packet's source and the destination list
    // its destination; download the other way round.
    uint64_t up = on_source[0][w] & ~on_source[1][w] & on_destination[2][w] & ~on_destination[3][w];
    uint64_t down =
        on_destination[0][w] & ~on_destination[1][w] & on_source[2][w] & ~on_source[3][w];
    uint64_t exact = ipv6 ? snapshot.exact6[w] : snapshot.exact[w];
    // The others stay when both include lists could match some address.
    uint64_t rest = bits & ~exact & (on_source[0][w] | on_destination[0][w]) &
                    (on_source[2][w] | on_destination[2][w]);
    up &= bits & exact;
    down &= bits & exact;
    if (sink != nullptr) {
      // Details lines come in Filter order: every Filter that remains is checked in
      // full, which also writes its line.
      rest |= up | down;
      up = down = 0;
    }
    while (up != 0) {
      int bit = __builtin_ctzll(up);
      up &= up - 1;
      counts.Upload(w * 64 + bit, packet.length);
    }
    while (down != 0) {
      int bit = __builtin_ctzll(down);
      down &= down - 1;
      counts.Download(w * 64 + bit, packet.length);
    }
    while (rest != 0) {
      int bit = __builtin_ctzll(rest);
      rest &= rest - 1;
      CountEntry(snapshot, w * 64 + bit, facts, sink, counts);
    }
  }
}

// IPv6 packets out of line, so the loop over a batch holds the IPv4 path alone.
template <int W, typename Counts>
[[gnu::noinline]] void Classify6(const ActiveSnapshot& snapshot, const capture::Packet& packet,
                                 DetailsSink sink, Counts& counts) {
  Classify<W, Counts, true>(snapshot, packet, sink, counts);
}

template <int W, typename Counts>
[[gnu::always_inline]] inline void ClassifyEither(const ActiveSnapshot& snapshot,
                                                  const capture::Packet& packet, DetailsSink sink,
                                                  Counts& counts) {
  if (__builtin_expect(capture::IsIpv6(packet), 0))
    Classify6<W, Counts>(snapshot, packet, sink, counts);
  else
    Classify<W, Counts, false>(snapshot, packet, sink, counts);
}

template <typename Counts>
[[gnu::noinline]] void ClassifyAll(const ActiveSnapshot& snapshot, const capture::Packet* packets,
                                   int count, DetailsSink sink, Counts& counts) {
  switch (snapshot.words) {
    case 1:
      for (int i = 0; i < count; ++i) ClassifyEither<1, Counts>(snapshot, packets[i], sink, counts);
      break;
    case 2:
      for (int i = 0; i < count; ++i) ClassifyEither<2, Counts>(snapshot, packets[i], sink, counts);
      break;
    case 3:
      for (int i = 0; i < count; ++i) ClassifyEither<3, Counts>(snapshot, packets[i], sink, counts);
      break;
    default:
      for (int i = 0; i < count; ++i) ClassifyEither<4, Counts>(snapshot, packets[i], sink, counts);
      break;
  }
}

// One rule checked on the user-interface thread, against the local side set here
// rather than a snapshot's.
int MatchWithLocalSide(const AddressRule& rule, const capture::Packet& packet) {
  std::vector<std::string> host_names;
  PreparedAddressRule prepared = PrepareForMatching(rule, host_names);
  HostSlot host;
  if (!host_names.empty()) host.name = host_names[0];
  if (!host_names.empty()) {
    prepared.host6 = 0;
    prepared.host = AddressValue(rule.first) == 0 ? 0 : -1;
  }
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
  if (IsIpv6Text(rule.text)) {
    // No IPv4 address: what a reader that knows no IPv6 text takes for a name that
    // does not resolve.
    rule.first = {0, 0, 0, 0};
    rule.second = {0xFF, 0xFF, 0xFF, 0xFF};
    return;
  }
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

// ---- Capture threads -------------------------------------------------------------

namespace {

// The common case, the default Filters among them: a few Filters that the local
// case settles, no details lines. Two table reads decide them all.
template <typename Counts>
[[gnu::always_inline]] inline void ClassifyByLocalCase(const ActiveSnapshot& s,
                                                       const capture::Packet& packet,
                                                       Counts& counts) {
  PacketFacts facts = MakeFacts(packet, s.local, nullptr, s.uses_local);
  uint64_t bits = s.protocol_pass[packet.protocol];
  uint64_t up = bits & s.local_upload[facts.local_case];
  uint64_t down = bits & s.local_download[facts.local_case];
  for (; up != 0; up &= up - 1) counts.Upload(__builtin_ctzll(up), packet.length);
  for (; down != 0; down &= down - 1) counts.Download(__builtin_ctzll(down), packet.length);
}

template <typename Counts>
void ClassifyWith(const capture::Packet* packets, int count) {
  EngineState& state = State();
  const ActiveSnapshot* snapshot = state.active.Acquire();
  if (snapshot == nullptr || snapshot->entries.empty()) return;
  DetailsSink sink = state.recording.load(std::memory_order_relaxed)
                         ? state.sink.load(std::memory_order_acquire)
                         : nullptr;
  Counts counts(*snapshot);
  if (snapshot->all_by_local_case && sink == nullptr) {
    for (int i = 0; i < count; ++i) ClassifyByLocalCase(*snapshot, packets[i], counts);
  } else {
    ClassifyAll(*snapshot, packets, count, sink, counts);
  }
  counts.Flush();
}

}  // namespace

void ClassifyPacket(const capture::Packet& packet) {
  ClassifyWith<DirectCounts>(&packet, 1);
}

void ClassifyPackets(const capture::Packet* packets, int count) {
  if (count == 1)
    ClassifyWith<DirectCounts>(packets, 1);
  else if (count > 1)
    ClassifyWith<BatchCounts>(packets, count);
}

}  // namespace filters
