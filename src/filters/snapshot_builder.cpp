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

namespace {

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

}  // namespace

std::unique_ptr<ActiveSnapshot> BuildSnapshot(base::GrowableArray<Filter>& live,
                                              const base::LocalTimeSnapshot& now,
                                              const LocalSide& local, bool rebuilt) {
  auto snapshot = std::make_unique<ActiveSnapshot>();
  ActiveSnapshot& s = *snapshot;
  s.local = local;
  std::vector<std::string> host_names;
  std::vector<const FilterConfig*> configs;

  for (int index = 0; rebuilt && index < live.Count(); ++index) {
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

}  // namespace filters
