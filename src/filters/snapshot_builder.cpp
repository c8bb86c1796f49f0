#include "filters/snapshot_builder.h"

#include <algorithm>
#include <map>
#include <utility>

namespace filters {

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
      if (IsIpv6Text(rule.text)) {
        p.ipv6 = true;
        // Text that is no address matches nothing, as an unresolvable name.
        if (!base::ParseIpv6Prefix(rule.text, p.prefix6.address, p.prefix6.bits))
          p.kind = kAddressNothing;
        break;
      }
      p.mask = AddressValue(rule.second);
      p.address = AddressValue(rule.first) & p.mask;
      if (!IsIpMaskText(rule.text)) {
        // A name keeps its slot for IPv6 packets even once its IPv4 address is known.
        p.host6 = static_cast<int>(host_names.size());
        host_names.push_back(rule.text);
        if (AddressValue(rule.first) == 0) p.host = p.host6;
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

namespace {

// The port sets one port rule stands for: ports listed one by one or as ranges,
// each on the source side, the destination side or both (either one passing).
struct PortSets {
  std::vector<uint16_t> source;
  std::vector<uint16_t> destination;
  std::vector<PortRangeSet> ranges;
  bool all = false;
};

// Adds the ports of one side's kind and bounds; false when they cannot be listed.
void AddPorts(uint8_t kind, uint32_t first, uint32_t last, bool source, bool destination,
              PortSets& sets) {
  auto add = [&](uint16_t port) {
    if (source) sets.source.push_back(port);
    if (destination) sets.destination.push_back(port);
  };
  if (kind == kPortThis) {
    if (first <= 0xFFFF) add(static_cast<uint16_t>(first));
  } else if (kind == kPortRange) {
    if (last > 0xFFFF) last = 0xFFFF;
    if (first > last) return;  // no port at all
    if (last - first + 1 <= kIndexedRangePorts) {
      for (uint32_t port = first; port <= last; ++port) add(static_cast<uint16_t>(port));
    } else {
      PortRangeSet range;
      range.first = static_cast<uint16_t>(first);
      range.last = static_cast<uint16_t>(last);
      range.source = source;
      range.destination = destination;
      sets.ranges.push_back(range);
    }
  } else if (kind == kPortAny) {
    sets.all = true;
  }
  // kPortNever passes nothing.
}

// The sets of a rule when they stand for it exactly: a simple rule (either port
// may pass), or an advanced one that asks about one side only. An advanced rule
// that asks about both sides needs both to hold, which no union of sets says; for
// it the sets of one side are an over-estimate, and false is returned.
bool RulePortSets(const PortRule& rule, PortSets& sets) {
  if (!IsAdvanced(rule)) {
    AddPorts(SimpleKind(rule), rule.first, rule.last, true, true, sets);
    return true;
  }
  uint8_t source_kind = SourceKind(rule);
  uint8_t destination_kind = DestinationKind(rule);
  if (source_kind == kPortNever || destination_kind == kPortNever) return true;
  if (destination_kind == kPortAny) {
    AddPorts(source_kind, SourceFirst(rule), SourceLast(rule), true, false, sets);
    return true;
  }
  if (source_kind == kPortAny) {
    AddPorts(destination_kind, DestinationFirst(rule), DestinationLast(rule), false, true, sets);
    return true;
  }
  AddPorts(source_kind, SourceFirst(rule), SourceLast(rule), true, false, sets);
  return false;
}

void AddOctetBits(std::vector<uint64_t>& octets, int words, int i, int value, int f) {
  SetBit(&octets[(i * 256 + value) * words], f);
}

// Puts the Filter's rules of one address list into the list's sets; true when the
// sets then decide the list exactly for this Filter.
bool AddAddressList(const ActiveSnapshot& s, const ActiveEntry& entry, int l, int f,
                    AddressListSets& sets, std::map<uint64_t, std::array<FilterBits, 4>>& macs,
                    bool& exact6) {
  const int words = s.words;
  int octet_rules = 0;
  bool exact = true;
  for (int r = 0; r < entry.address_count[l]; ++r) {
    const PreparedAddressRule& rule = s.address_rules[entry.address_begin[l] + r];
    sets.used = true;
    switch (rule.kind) {
      case kAddressAll:
        for (int k = 0; k < 4; ++k) SetBit(&sets.by_class[k * words], f);
        break;
      case kAddressThisComputer:
        for (int k = 0; k < 4; ++k)
          if (k & 1) SetBit(&sets.by_class[k * words], f);
        break;
      case kAddressLocalNetwork:
        for (int k = 0; k < 4; ++k)
          if (k & 2) SetBit(&sets.by_class[k * words], f);
        break;
      case kAddressRange: {
        bool empty = false;
        for (int i = 0; i < 4; ++i) empty |= rule.low[i] > rule.high[i];
        if (empty) break;  // contains no address at all
        ++octet_rules;
        sets.octets_used = true;
        for (int i = 0; i < 4; ++i)
          for (int v = rule.low[i]; v <= rule.high[i]; ++v)
            AddOctetBits(sets.octets, words, i, v, f);
        break;
      }
      case kAddressHostOrMask:
        if (rule.ipv6 || rule.host6 >= 0) {
          SetBit(sets.anything6.data(), f);
          exact6 = false;
        }
        if (rule.ipv6) break;  // no IPv4 address is in it
        if (rule.host >= 0) {
          SetBit(sets.anything.data(), f);
          exact = false;
          break;
        }
        ++octet_rules;
        sets.octets_used = true;
        // Values v with (v and m) = a per octet; none when a has bits outside m.
        for (int i = 0; i < 4; ++i)
          for (int v = 0; v < 256; ++v)
            if ((v & Octet(rule.mask, i)) == Octet(rule.address, i))
              AddOctetBits(sets.octets, words, i, v, f);
        break;
      case kAddressMac:
        SetBit(macs[MacKey(rule.mac.data())][l].data(), f);
        break;
      default:
        break;  // matches nothing
    }
  }
  return exact && octet_rules <= 1;
}

bool PassesEveryPort(const PortRule& rule) {
  if (!IsAdvanced(rule)) return SimpleKind(rule) == kPortAny;
  return SourceKind(rule) == kPortAny && DestinationKind(rule) == kPortAny;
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

// Which Filters the bit sets settle exactly (the others are checked rule by rule
// when they remain): for IPv4 packets, and for IPv6 ones.
struct Exactness {
  explicit Exactness(int count) : ipv4(count, true), ipv6(count, true) {}
  std::vector<bool> ipv4;
  std::vector<bool> ipv6;
};

// Phase 1: the active Filters that can count at all become entries, their rules
// copied into the snapshot in matching form.
void CollectEntries(base::GrowableArray<Filter>& live, const base::LocalTimeSnapshot& now,
                    ActiveSnapshot& s, std::vector<std::string>& host_names,
                    std::vector<const FilterConfig*>& configs) {
  for (int index = 0; index < live.Count(); ++index) {
    Filter& filter = live[index];
    if (!IsActiveAt(filter.config, now)) continue;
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
}

// Phase 2: per protocol number, the Filters whose protocol lists pass it (exact).
void IndexProtocols(ActiveSnapshot& s, const std::vector<const FilterConfig*>& configs) {
  const int words = s.words;
  s.protocol_pass.assign(256 * words, 0);
  for (size_t f = 0; f < configs.size(); ++f) {
    const FilterConfig& c = *configs[f];
    for (int p = 0; p < 256; ++p) {
      uint8_t protocol = static_cast<uint8_t>(p);
      bool included =
          std::any_of(c.protocol_include.begin(), c.protocol_include.end(),
                      [&](const ProtocolRule& r) { return MatchProtocolRule(r, protocol); });
      bool excluded =
          std::any_of(c.protocol_exclude.begin(), c.protocol_exclude.end(),
                      [&](const ProtocolRule& r) { return MatchProtocolRule(r, protocol); });
      if (included && !excluded) SetBit(&s.protocol_pass[p * words], static_cast<int>(f));
    }
  }
}

using MacLists = std::map<uint64_t, std::array<FilterBits, 4>>;

// The MAC address rules' open-addressed index. Past kMaxIndexedPorts addresses
// their Filters could match any address instead, and are checked in full.
void IndexMacs(ActiveSnapshot& s, MacLists& macs, Exactness& exact) {
  const int words = s.words;
  if (macs.size() > kMaxIndexedPorts) {
    for (const auto& [key, lists] : macs)
      for (int l = 0; l < 4; ++l)
        for (int w = 0; w < words; ++w) {
          s.lists[l].anything[w] |= lists[l][w];
          for (int b = 0; b < 64; ++b)
            if (lists[l][w] >> b & 1) exact.ipv4[w * 64 + b] = false;
        }
    macs.clear();
  }
  if (macs.empty()) return;
  s.macs_used = true;
  uint32_t size = 16;
  while (size < 2 * macs.size()) size *= 2;
  s.mac_keys.assign(size, 0);
  s.mac_rows.assign(size * 4 * words, 0);
  s.mac_index_mask = size - 1;
  for (const auto& [key, lists] : macs) {
    uint32_t i = MacSlotOf(key, s.mac_index_mask);
    while (s.mac_keys[i] != 0) i = (i + 1) & s.mac_index_mask;
    s.mac_keys[i] = key;
    for (int l = 0; l < 4; ++l)
      for (int w = 0; w < words; ++w) s.mac_rows[(i * 4 + l) * words + w] = lists[l][w];
  }
}

// Phase 3: the four address lists' sets (by class, by octet, by MAC address, and
// the host names that could be anything), and which Filters they settle exactly.
void IndexAddresses(ActiveSnapshot& s, MacLists& macs, Exactness& exact) {
  const int count = static_cast<int>(s.entries.size());
  for (AddressListSets& sets : s.lists) {
    sets.by_class.assign(4 * s.words, 0);
    sets.octets.assign(4 * 256 * s.words, 0);
  }
  for (int f = 0; f < count; ++f) {
    bool settled6 = true;
    for (int l = 0; l < 4; ++l)
      if (!AddAddressList(s, s.entries[f], l, f, s.lists[l], macs, settled6)) exact.ipv4[f] = false;
    exact.ipv6[f] = settled6;
  }
  IndexMacs(s, macs, exact);
  for (AddressListSets& sets : s.lists) {
    if (!sets.octets_used) sets.octets.clear();
    // What could be any IPv4 address could be any IPv6 one too.
    for (int w = 0; w < s.words; ++w) sets.anything6[w] |= sets.anything[w];
  }
}

// The Filters each named port brings in or rules out, on each side.
struct PortBits {
  FilterBits include_source{}, include_destination{}, exclude_source{}, exclude_destination{};
};

// Puts Filter f's port rules into by_port and the snapshot's range sets; false
// when they cannot be indexed and the Filter is checked in full.
void AddPortRules(ActiveSnapshot& s, int f, std::map<uint16_t, PortBits>& by_port,
                  Exactness& exact) {
  const ActiveEntry& entry = s.entries[f];
  PortSets include, exclude;
  bool ports_exact = true;
  for (int r = 0; r < entry.port_count[0]; ++r)
    ports_exact &= RulePortSets(s.port_rules[entry.port_begin[0] + r], include);
  for (int r = 0; r < entry.port_count[1]; ++r)
    ports_exact &= RulePortSets(s.port_rules[entry.port_begin[1] + r], exclude);
  if (!ports_exact) {
    exact.ipv4[f] = false;
    exclude = PortSets();  // an over-estimate may only let Filters through
  }
  if (include.all) {
    SetBit(s.port_include_all.data(), f);
    include = PortSets();
  }
  if (exclude.all) {
    SetBit(s.port_exclude_all.data(), f);
    s.ports_used = true;
    return;
  }
  size_t fresh = 0;
  for (const PortSets* sets : {&include, &exclude})
    for (const std::vector<uint16_t>* ports : {&sets->source, &sets->destination})
      for (uint16_t port : *ports) fresh += by_port.count(port) == 0;
  if (by_port.size() + fresh > kMaxIndexedPorts) {
    // Not indexed: passes the index and is checked in full.
    SetBit(s.port_include_all.data(), f);
    exact.ipv4[f] = false;
    return;
  }
  if (include.source.empty() && include.destination.empty() && include.ranges.empty() &&
      exclude.source.empty() && exclude.destination.empty() && exclude.ranges.empty() &&
      (s.port_include_all[f >> 6] >> (f & 63) & 1))
    return;
  s.ports_used = true;
  for (uint16_t port : include.source) SetBit(by_port[port].include_source.data(), f);
  for (uint16_t port : include.destination) SetBit(by_port[port].include_destination.data(), f);
  for (uint16_t port : exclude.source) SetBit(by_port[port].exclude_source.data(), f);
  for (uint16_t port : exclude.destination) SetBit(by_port[port].exclude_destination.data(), f);
  for (int e = 0; e < 2; ++e) {
    for (PortRangeSet range : (e == 0 ? include : exclude).ranges) {
      range.exclude = e == 1;
      auto same =
          std::find_if(s.port_ranges.begin(), s.port_ranges.end(), [&](const PortRangeSet& other) {
            return other.first == range.first && other.last == range.last &&
                   other.source == range.source && other.destination == range.destination &&
                   other.exclude == range.exclude;
          });
      if (same == s.port_ranges.end()) same = s.port_ranges.insert(s.port_ranges.end(), range);
      SetBit(same->bits.data(), f);
    }
  }
}

// The port index's bit map, ranks and rows, from the named ports in port order.
void BuildPortIndex(ActiveSnapshot& s, const std::map<uint16_t, PortBits>& by_port) {
  if (by_port.empty()) return;
  const int words = s.words;
  s.port_bits.assign(1024, 0);
  s.port_rank.assign(1024, 0);
  s.port_rows.assign((by_port.size() + 1) * 4 * words, 0);
  uint16_t row = 0;
  for (const auto& [port, bits] : by_port) {
    SetBit(s.port_bits.data(), port);
    ++row;
    const FilterBits* sets[4] = {&bits.include_source, &bits.include_destination,
                                 &bits.exclude_source, &bits.exclude_destination};
    for (int k = 0; k < 4; ++k)
      for (int w = 0; w < words; ++w) s.port_rows[(row * 4 + k) * words + w] = (*sets[k])[w];
  }
  // Ports are visited in order, so each word's rank is the count before it.
  for (int w = 1; w < 1024; ++w)
    s.port_rank[w] =
        static_cast<uint16_t>(s.port_rank[w - 1] + __builtin_popcountll(s.port_bits[w - 1]));
}

// Phase 4: ports. A Filter whose every rule is a union of port sets is settled by
// the index; the others are only ruled out by their include rules' sets.
void IndexPorts(ActiveSnapshot& s, Exactness& exact) {
  std::map<uint16_t, PortBits> by_port;
  for (int f = 0; f < static_cast<int>(s.entries.size()); ++f) AddPortRules(s, f, by_port, exact);
  BuildPortIndex(s, by_port);
}

// Phase 5: the exact sets, and when at most 64 Filters are all settled by the
// local case and pass every port, its table of uploads and downloads.
void SettleFilters(ActiveSnapshot& s, const Exactness& exact) {
  const int count = static_cast<int>(s.entries.size());
  for (int f = 0; f < count; ++f) {
    if (exact.ipv4[f]) SetBit(s.exact.data(), f);
    if (exact.ipv4[f] && exact.ipv6[f]) SetBit(s.exact6.data(), f);
  }
  s.all_by_local_case = count <= 64;
  for (int f = 0; f < count && s.all_by_local_case; ++f) {
    const ActiveEntry& entry = s.entries[f];
    s.all_by_local_case = entry.outcome_by_local && entry.ports_any;
    for (int c = 0; c < 16; ++c) {
      if (entry.outcome[c] & 1) s.local_upload[c] |= uint64_t{1} << f;
      if (entry.outcome[c] & 2) s.local_download[c] |= uint64_t{1} << f;
    }
  }
}

}  // namespace

std::unique_ptr<ActiveSnapshot> BuildSnapshot(base::GrowableArray<Filter>& live,
                                              const base::LocalTimeSnapshot& now,
                                              const LocalSide& local, bool rebuilt) {
  auto snapshot = std::make_unique<ActiveSnapshot>();
  ActiveSnapshot& s = *snapshot;
  s.local = local;
  std::vector<std::string> host_names;
  std::vector<const FilterConfig*> configs;
  if (rebuilt) CollectEntries(live, now, s, host_names, configs);

  s.hosts = std::make_unique<HostSlot[]>(host_names.size());
  for (size_t i = 0; i < host_names.size(); ++i) s.hosts[i].name = host_names[i];
  const int count = static_cast<int>(s.entries.size());
  s.words = std::max(1, (count + 63) / 64);

  IndexProtocols(s, configs);
  Exactness exact(count);
  // Lives to the end, so that the port phase's tables are not placed in the map's
  // freed nodes: where the tables land in the heap moves classification by a few
  // per cent.
  MacLists macs;
  IndexAddresses(s, macs, exact);
  IndexPorts(s, exact);
  SettleFilters(s, exact);
  return snapshot;
}

}  // namespace filters
