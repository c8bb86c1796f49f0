// Host names to addresses and back, never blocking the caller: a miss makes an
// entry at once, queues it, and returns it unresolved; the resolver thread fills it
// in later. Entries live until StopResolver.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace resolver {

inline constexpr int kHostTextBytes = 64;  // at most 63 characters and a zero
inline constexpr int kBucketCount = 4096;
inline constexpr int kMaxHostAddresses6 = 8;  // IPv6 addresses kept per name

enum HostState : int32_t {
  kHostDone = 0,           // resolved, or resolution failed
  kHostNameWaiting = 1,    // a name waiting to be resolved to an address
  kHostAddressWaiting = 2  // an address waiting to be resolved to a name
};

struct HostEntry;

// The address (octets in packet order; 0 while a name is unresolved). Safe to call
// from any thread while the resolver writes the entry.
uint32_t HostAddress(const HostEntry& entry);
// A name's IPv6 addresses: how many are known (0 while unresolved, or when it has
// none), and whether address (16 bytes) is one of them. Any thread.
int HostAddress6Count(const HostEntry& entry);
bool HostHasAddress6(const HostEntry& entry, const uint8_t* address);
// The text: the host name, or the dotted address until the name is found (and for
// good when the answer was none, or held anything but letters, digits, '-', '_' and
// '.'). Never torn.
std::string HostText(const HostEntry& entry);
// The same text copied into out (bytes >= 1), cut to fit and zero-terminated,
// without allocating; its length.
int CopyHostText(const HostEntry& entry, char* out, int bytes);
HostState HostStateOf(const HostEntry& entry);

// The name lookups the resolver thread calls; a null one is the system's
// (platform::ResolveHostName, platform::ResolveAddress and their IPv6 forms).
// Tests give their own to stay off the network: while the IPv6 ones are null and
// an IPv4 one is set, the IPv6 lookup of that kind finds nothing, so a test that
// gives only the IPv4 ones stays off the network too.
using NameLookup = std::vector<uint32_t> (*)(const std::string& name);
using AddressLookup = std::string (*)(uint32_t address);
using NameLookup6 = std::vector<std::array<uint8_t, 16>> (*)(const std::string& name);
using AddressLookup6 = std::string (*)(const uint8_t* address);
struct HostLookups {
  NameLookup by_name = nullptr;
  AddressLookup by_address = nullptr;
  NameLookup6 by_name6 = nullptr;
  AddressLookup6 by_address6 = nullptr;
};

// Starts the resolver thread with lookups, which it keeps until it stops (a
// resolver that runs already keeps its own). 0 on success, 1 when the event
// cannot be created, 2 when the thread cannot start.
int StartResolver(const HostLookups& lookups = {});
// Stops the thread (1-second limit) and frees every entry and the queue.
void StopResolver();

// Both are safe from any thread and never block on a lookup.
HostEntry* FindHostByName(const std::string& name);
HostEntry* FindHostByAddress(uint32_t address);
// An IPv6 address (16 bytes); its text is the address's short form until the name
// is found.
HostEntry* FindHostByAddress6(const uint8_t* address);
// Both return null only when memory for a new entry cannot be had.

// Entries waiting for the resolver thread.
int QueuedHostCount();

}  // namespace resolver
