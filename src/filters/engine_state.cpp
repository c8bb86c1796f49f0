#include "filters/engine_state.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "filters/snapshot_builder.h"
#include "platform/platform.h"

namespace filters {

namespace {

void Publish() {
  EngineState& state = State();
  state.active.Publish(BuildSnapshot(state.live, state.last_time, state.local, state.rebuilt));
}

}  // namespace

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
  std::vector<platform::InterfaceAddress> interfaces = platform::InterfaceAddresses();
  if (!interfaces.empty()) {
    SetInterfaceAddresses(interfaces);
    return;
  }
  // Without the interface list, the host name's IPv4 addresses as before.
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

void SetInterfaceAddresses(const std::vector<platform::InterfaceAddress>& interfaces) {
  LocalSide& local = State().local;
  local.address_count = 0;
  local.address6_count = 0;
  local.prefix6_count = 0;
  for (const platform::InterfaceAddress& a : interfaces) {
    if (a.version == 4) {
      if (local.address_count < kMaxLocalAddresses)
        local.addresses[local.address_count++] = AddressValue(a.bytes);
      continue;
    }
    if (a.version != 6 || local.address6_count == kMaxLocalAddresses) continue;
    base::Ipv6Address address;
    std::memcpy(address.data(), a.bytes, 16);
    local.addresses6[local.address6_count++] = address;
    // The on-link prefix, once; a whole address is no network beyond itself.
    const int bits = std::clamp(a.prefix_length, 0, 128);
    if (bits >= 128) continue;
    Ipv6Prefix prefix;
    prefix.bits = bits;
    for (int i = 0; i < 16; ++i) {
      const int keep = std::clamp(bits - 8 * i, 0, 8);
      prefix.address[i] = static_cast<uint8_t>(address[i] & (0xFF00 >> keep));
    }
    bool known = false;
    for (int i = 0; i < local.prefix6_count; ++i)
      known |= local.prefixes6[i].bits == bits && local.prefixes6[i].address == prefix.address;
    if (!known && local.prefix6_count < kMaxLocalAddresses)
      local.prefixes6[local.prefix6_count++] = prefix;
  }
  Publish();
}

std::vector<base::Ipv6Address> LocalAddresses6() {
  const LocalSide& local = State().local;
  return std::vector<base::Ipv6Address>(local.addresses6.begin(),
                                        local.addresses6.begin() + local.address6_count);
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

}  // namespace filters
