// Host names to addresses and back, never blocking the caller: a miss makes an
// entry at once, queues it, and returns it unresolved; the resolver thread fills it
// in later. Entries live until StopResolver.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace resolver {

inline constexpr int kHostTextBytes = 64;  // at most 63 characters and a zero
inline constexpr int kBucketCount = 4096;

enum HostState : int32_t {
  kHostDone = 0,           // resolved, or resolution failed
  kHostNameWaiting = 1,    // a name waiting to be resolved to an address
  kHostAddressWaiting = 2  // an address waiting to be resolved to a name
};

struct HostEntry;

// The address (octets in packet order; 0 while a name is unresolved). Safe to call
// from any thread while the resolver writes the entry.
uint32_t HostAddress(const HostEntry& entry);
// The text: the host name, or the dotted address until the name is found (and for
// good when the answer was none, or held anything but letters, digits, '-', '_' and
// '.'). Never torn.
std::string HostText(const HostEntry& entry);
// The same text copied into out (bytes >= 1), cut to fit and zero-terminated,
// without allocating; its length.
int CopyHostText(const HostEntry& entry, char* out, int bytes);
HostState HostStateOf(const HostEntry& entry);

// 0 on success, 1 when the event cannot be created, 2 when the thread cannot start.
int StartResolver();
// Stops the thread (1-second limit) and frees every entry and the queue.
void StopResolver();

// Both are safe from any thread and never block on a lookup.
HostEntry* FindHostByName(const std::string& name);
HostEntry* FindHostByAddress(uint32_t address);
// Both return null only when memory for a new entry cannot be had.

// Entries waiting for the resolver thread.
int QueuedHostCount();

// The name lookups the resolver thread calls, by default the system's
// (platform::ResolveHostName, platform::ResolveAddress). Tests put their own here to
// stay off the network. Null restores the system's. Set before StartResolver.
using NameLookup = std::vector<uint32_t> (*)(const std::string& name);
using AddressLookup = std::string (*)(uint32_t address);
void SetHostLookups(NameLookup by_name, AddressLookup by_address);

}  // namespace resolver
