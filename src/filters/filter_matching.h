// The filter engine: which active Filters a packet belongs to, in which direction,
// and the byte accounting into their hour counters.
//
// Capture threads call ClassifyPacket at the same time as each other; everything
// else here belongs to the user-interface thread. Capture threads never touch the
// live Filter list: they match against an immutable snapshot of the active Filters
// (their rules prepared for matching, this computer's addresses and the local
// network), which the user-interface thread replaces with one atomic swap.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/growable_array.h"
#include "base/ipv6_text.h"
#include "base/local_time.h"
#include "capture/packet.h"
#include "filters/filter_record.h"
#include "platform/platform.h"

namespace filters {

inline constexpr int kMaxActiveFilters = 256;
inline constexpr int kMaxLocalAddresses = 64;

// Bits of a match mask.
inline constexpr int kMatchSource = 1;
inline constexpr int kMatchDestination = 2;

// ---- Rules ---------------------------------------------------------------

// True when every character of text is a digit, '.' or '*' (an empty text too).
bool IsIpMaskText(const std::string& text);
// For kind 3, derives address and mask from the text: an IP mask is parsed, a host
// name is looked up in the host hash (address 0 while unresolved), an IPv6 address
// or prefix (text with a ':') gets address 0 and mask 255.255.255.255, which a
// reader without IPv6 takes for a name that does not resolve. Other kinds are left
// alone. User-interface thread.
void PrepareAddressRule(AddressRule& rule);
// The match mask of rule for packet, against this computer's addresses and the
// local network as last set here. A kind-3 rule whose address is 0 is prepared
// first. A host name not (yet) resolved matches nothing; for an IPv6 packet a host
// name matches its IPv6 addresses, an IPv6 prefix its addresses, and ranges and
// IPv4 masks nothing. User-interface thread.
int MatchAddressRule(AddressRule& rule, const capture::Packet& packet);
bool MatchProtocolRule(const ProtocolRule& rule, uint8_t protocol);
bool MatchPortRule(const PortRule& rule, uint16_t source_port, uint16_t destination_port);
// Whether the schedule makes config active at now (enabled, its day, its window).
bool IsActiveAt(const FilterConfig& config, const base::LocalTimeSnapshot& now);

// ---- The live list and the active snapshot (user-interface thread) --------

// The live Filter list, in load order. Replace or edit it freely: capture threads
// see changes only through RebuildActiveFilters.
base::GrowableArray<Filter>& LiveFilters();

// Rebuilds the active list from the live list and the schedule at now and
// publishes it. At most 256 Filters are active: the first ones in live order.
void RebuildActiveFilters(const base::LocalTimeSnapshot& now);
// Live-list indexes of the active Filters, in order.
std::vector<int> ActiveFilterIndexes();

// Replaces this computer's addresses with those of its interfaces
// (platform::InterfaceAddresses); where the system lists none, the IPv4 list with
// the first 64 addresses the host name resolves to, kept when the name does not
// resolve. Takes effect at once.
void RefreshLocalAddresses();
// This computer's addresses: the IPv4 ones replace the address list, the IPv6 ones
// (the first 64 of each) the IPv6 list, and their on-link prefixes become the IPv6
// local network besides fe80::/10, fc00::/7 and ff00::/8. Takes effect at once.
void SetInterfaceAddresses(const std::vector<platform::InterfaceAddress>& interfaces);
std::vector<base::Ipv6Address> LocalAddresses6();
// Sets the list directly (the first 64 of count); takes effect at once.
void SetLocalAddresses(const uint32_t* addresses, int count);
std::vector<uint32_t> LocalAddresses();
// The local network of the Options, octets in packet order; takes effect at once.
void SetLocalNetwork(const uint8_t address[4], const uint8_t mask[4]);

// Old snapshots still held by a capture thread; they are freed at the next
// publication or ReclaimSnapshots once no thread holds them.
int RetiredSnapshotCount();
int ReclaimSnapshots();
// Empties the live list and the active list and forgets the local side and the last
// rebuild time. Only while no capture thread runs (shut-down, tests).
void ResetFilterEngine();

// ---- Details log ---------------------------------------------------------

// What the details log learns about one Filter a packet matched.
struct DetailsFilter {
  const std::string& name;  // as of the last rebuild
  int live_index;           // position in the live list at the last rebuild
  bool selected_details;    // the Filter's Details-page selection, read now
};
using DetailsSink = void (*)(const DetailsFilter& filter, const capture::Packet& packet);

// While recording is on, ClassifyPacket calls the sink for every Filter a packet
// matches, before it counts the packet there. Both may be changed from any thread.
void SetDetailsRecording(bool recording);
void SetDetailsSink(DetailsSink sink);

// ---- Capture threads -----------------------------------------------------

// Tests packet against every active Filter and adds its length to the upload or
// download half (or both) of each matching Filter's hour counter. Allocation-free
// and lock-free; safe on any number of threads at once. A thread keeps the snapshot
// it used last until its next packet, ReleaseActiveSnapshot or its end.
void ClassifyPacket(const capture::Packet& packet);
// The same for count packets in a row against one snapshot, with the bytes of
// the batch summed per Filter first: each counter then takes one addition per
// batch, not one per packet.
void ClassifyPackets(const capture::Packet* packets, int count);
// Lets go of the snapshot the calling thread used last, so that a replaced one can
// be freed while the thread waits for packets. Optional: a thread holds at most one.
void ReleaseActiveSnapshot();

}  // namespace filters
