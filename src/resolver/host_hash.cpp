#include "resolver/host_hash.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "base/crc32.h"
#include "base/growable_array.h"
#include "base/ipv6_text.h"
#include "base/thread_wait.h"
#include "platform/platform.h"

namespace resolver {

// Readers walk the buckets and read entries without the lock: links, address and
// state are atomics, and the text a reader sees is published through a pointer to
// one of two buffers, each written completely before it can be seen.
struct HostEntry {
  char text[kHostTextBytes] = {};        // the name or the dotted address; fixed once made
  char name[kHostTextBytes] = {};        // an address's host name, from the resolver thread
  std::atomic<const char*> shown{text};  // text, or name once an address's name is found
  std::atomic<HostEntry*> next{nullptr};
  std::atomic<uint32_t> address{0};
  std::atomic<int32_t> state{kHostDone};
  // A name's IPv6 addresses, written once by the resolver thread before the count.
  uint8_t addresses6[kMaxHostAddresses6][16] = {};
  std::atomic<int32_t> address6_count{0};
  // An entry of the IPv6 address table: its address, fixed once made.
  bool is_address6 = false;
  uint8_t address6[16] = {};
};

namespace {

constexpr int kMaxHostTextLength = kHostTextBytes - 1;
constexpr uint32_t kBucketMask = kBucketCount - 1;
constexpr uint32_t kStopLimitMs = 1000;

// What the resolver thread shares with the rest: it holds its own reference, so an
// abandoned thread (one that outlived the stop limit) still finds these alive.
struct ResolverControl {
  explicit ResolverControl(const HostLookups& given) : lookups(given) {}
  platform::Event wake{true};
  std::atomic<bool> running{false};
  const HostLookups lookups;
};

// Serialises bucket appends, the queue, the control pointer and every access of the
// resolver thread to an entry. Never destroyed, so an abandoned thread can still
// take it at process exit.
std::mutex& TableLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

std::atomic<HostEntry*> g_name_table[kBucketCount];
std::atomic<HostEntry*> g_address_table[kBucketCount];
std::atomic<HostEntry*> g_address6_table[kBucketCount];
base::GrowableArray<HostEntry*> g_queue;     // guarded by TableLock
std::shared_ptr<ResolverControl> g_control;  // guarded by TableLock
std::unique_ptr<platform::Thread> g_thread;  // user-interface thread only
std::vector<uint32_t> LookUpName(const HostLookups& lookups, const std::string& name) {
  return lookups.by_name ? lookups.by_name(name) : platform::ResolveHostName(name);
}

std::string LookUpAddress(const HostLookups& lookups, uint32_t address) {
  return lookups.by_address ? lookups.by_address(address) : platform::ResolveAddress(address);
}

std::vector<std::array<uint8_t, 16>> LookUpName6(const HostLookups& lookups,
                                                 const std::string& name) {
  if (lookups.by_name6) return lookups.by_name6(name);
  // Lookups of their own for IPv4 only keep IPv6 off the network too.
  if (lookups.by_name) return {};
  return platform::ResolveHostName6(name);
}

std::string LookUpAddress6(const HostLookups& lookups, const uint8_t* address) {
  if (lookups.by_address6) return lookups.by_address6(address);
  if (lookups.by_address) return {};
  return platform::ResolveAddress6(address);
}

// Appends a new entry at link (the end of its bucket, found under the lock) and
// queues it. Called with the lock held.
HostEntry* AppendEntry(std::atomic<HostEntry*>& link, HostEntry* entry) {
  if (g_queue.Append(entry) < 0) {
    // Without a queue slot it would wait forever; it counts as failed instead.
    entry->state.store(kHostDone, std::memory_order_relaxed);
  } else if (g_control) {
    g_control->wake.Set();
  }
  link.store(entry, std::memory_order_release);
  return entry;
}

// The entry of bucket that matches, or a new one made by fill and queued. The
// walk without the lock is safe because entries are only ever appended, under
// the lock; so after taking it, whatever another thread added since the first
// walk stands after link.
template <typename Matches, typename Fill>
HostEntry* FindOrAppend(std::atomic<HostEntry*>& bucket, Matches matches, Fill fill) {
  std::atomic<HostEntry*>* link = &bucket;
  for (HostEntry* entry; (entry = link->load(std::memory_order_acquire)); link = &entry->next)
    if (matches(entry)) return entry;

  std::lock_guard<std::mutex> lock(TableLock());
  for (HostEntry* entry; (entry = link->load(std::memory_order_acquire)); link = &entry->next)
    if (matches(entry)) return entry;
  auto* entry = new (std::nothrow) HostEntry;
  if (!entry) return nullptr;
  fill(*entry);
  return AppendEntry(*link, entry);
}

// Length of a C text, at most limit.
size_t CutLength(const char* text, size_t limit) {
  size_t n = 0;
  while (n < limit && text[n] != 0) ++n;
  return n;
}

// Whether the first n characters of an answer can stand for the host: letters,
// digits, '-', '_' and '.', at least one of them. A name server may answer any
// bytes, and the name goes into details lines, whose one-line "host:port" shape
// a line break, a blank or a colon would change.
bool IsShowableName(const char* name, size_t n) {
  if (n == 0) return false;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const bool letter_or_digit =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter_or_digit && c != '-' && c != '_' && c != '.') return false;
  }
  return true;
}

void FreeTable(std::atomic<HostEntry*>* table) {
  for (int i = 0; i < kBucketCount; ++i) {
    HostEntry* entry = table[i].exchange(nullptr);
    while (entry) {
      HostEntry* next = entry->next.load();
      delete entry;
      entry = next;
    }
  }
}

void ResolverThread(std::shared_ptr<ResolverControl> control) {
  while (control->running.load()) {
    if (!control->wake.Wait(-1)) return;
    control->wake.Reset();
    base::GrowableArray<HostEntry*> taken;
    {
      std::lock_guard<std::mutex> lock(TableLock());
      if (!control->running.load()) return;
      taken = std::move(g_queue);
    }
    for (HostEntry* entry : taken) {
      // Once running is cleared the entries may be freed, so every touch of an entry
      // checks the flag under the lock that the stop clears it under.
      int32_t state;
      uint32_t address;
      char text[kHostTextBytes];
      bool is_address6;
      uint8_t address6[16];
      {
        std::lock_guard<std::mutex> lock(TableLock());
        if (!control->running.load()) return;
        state = entry->state.load(std::memory_order_relaxed);
        address = entry->address.load(std::memory_order_relaxed);
        std::memcpy(text, entry->text, sizeof(text));
        is_address6 = entry->is_address6;
        std::memcpy(address6, entry->address6, sizeof(address6));
      }
      if (state == kHostNameWaiting) {
        std::vector<uint32_t> addresses = LookUpName(control->lookups, text);
        std::vector<std::array<uint8_t, 16>> addresses6 = LookUpName6(control->lookups, text);
        std::lock_guard<std::mutex> lock(TableLock());
        if (!control->running.load()) return;
        if (!addresses.empty()) entry->address.store(addresses[0], std::memory_order_release);
        int count6 = 0;
        for (; count6 < kMaxHostAddresses6 && count6 < static_cast<int>(addresses6.size());
             ++count6)
          std::memcpy(entry->addresses6[count6], addresses6[count6].data(), 16);
        entry->address6_count.store(count6, std::memory_order_release);
        entry->state.store(kHostDone, std::memory_order_release);
      } else if (state == kHostAddressWaiting) {
        std::string host = is_address6 ? LookUpAddress6(control->lookups, address6)
                                       : LookUpAddress(control->lookups, address);
        std::lock_guard<std::mutex> lock(TableLock());
        if (!control->running.load()) return;
        const size_t n = CutLength(host.c_str(), kMaxHostTextLength);
        // Anything else is as good as no name: the dotted address stays.
        if (IsShowableName(host.c_str(), n)) {
          std::memcpy(entry->name, host.data(), n);
          entry->name[n] = 0;
          entry->shown.store(entry->name, std::memory_order_release);
        }
        entry->state.store(kHostDone, std::memory_order_release);
      }
    }
  }
}

}  // namespace

uint32_t HostAddress(const HostEntry& entry) {
  return entry.address.load(std::memory_order_acquire);
}

int HostAddress6Count(const HostEntry& entry) {
  return entry.address6_count.load(std::memory_order_acquire);
}

bool HostHasAddress6(const HostEntry& entry, const uint8_t* address) {
  const int count = entry.address6_count.load(std::memory_order_acquire);
  for (int i = 0; i < count; ++i)
    if (std::memcmp(entry.addresses6[i], address, 16) == 0) return true;
  return false;
}

std::string HostText(const HostEntry& entry) {
  return std::string(entry.shown.load(std::memory_order_acquire));
}

int CopyHostText(const HostEntry& entry, char* out, int bytes) {
  const char* text = entry.shown.load(std::memory_order_acquire);
  int length = 0;
  while (length < bytes - 1 && text[length] != 0) {
    out[length] = text[length];
    ++length;
  }
  out[length] = 0;
  return length;
}

HostState HostStateOf(const HostEntry& entry) {
  return static_cast<HostState>(entry.state.load(std::memory_order_acquire));
}

int StartResolver(const HostLookups& lookups) {
  auto control = std::make_shared<ResolverControl>(lookups);
  if (!control->wake.IsValid()) return 1;
  // Signalled from the start: the first wait returns at once and takes whatever
  // was queued before the thread ran.
  control->wake.Set();
  control->running.store(true);
  {
    std::lock_guard<std::mutex> lock(TableLock());
    if (g_control) return 0;
    g_control = control;
  }
  auto thread = std::make_unique<platform::Thread>();
  if (!thread->Start([control] { ResolverThread(control); })) {
    std::lock_guard<std::mutex> lock(TableLock());
    g_control.reset();
    return 2;
  }
  g_thread = std::move(thread);
  return 0;
}

void StopResolver() {
  std::shared_ptr<ResolverControl> control;
  {
    std::lock_guard<std::mutex> lock(TableLock());
    control = std::move(g_control);
    if (control) control->running.store(false);
  }
  if (control) {
    control->wake.Set();
    if (g_thread) base::WaitForThread(*g_thread, kStopLimitMs);
  }
  g_thread.reset();
  // The thread has ended, or can no longer reach an entry: it saw running clear.
  std::lock_guard<std::mutex> lock(TableLock());
  FreeTable(g_name_table);
  FreeTable(g_address_table);
  FreeTable(g_address6_table);
  g_queue.Clear();
}

HostEntry* FindHostByName(const std::string& name) {
  size_t n = CutLength(name.c_str(), kMaxHostTextLength);
  return FindOrAppend(
      g_name_table[base::Crc32(name.c_str(), n) & kBucketMask],
      [&](const HostEntry* entry) {
        return std::strncmp(entry->text, name.c_str(), n) == 0 && entry->text[n] == 0;
      },
      [&](HostEntry& entry) {
        std::memcpy(entry.text, name.c_str(), n);
        entry.state.store(kHostNameWaiting, std::memory_order_relaxed);
      });
}

HostEntry* FindHostByAddress(uint32_t address) {
  uint8_t octets[4] = {static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                       static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 24)};
  return FindOrAppend(
      g_address_table[base::Crc32(octets, 4) & kBucketMask],
      [&](const HostEntry* entry) {
        return entry->address.load(std::memory_order_relaxed) == address;
      },
      [&](HostEntry& entry) {
        std::snprintf(entry.text, sizeof(entry.text), "%d.%d.%d.%d", octets[0], octets[1],
                      octets[2], octets[3]);
        entry.address.store(address, std::memory_order_relaxed);
        entry.state.store(kHostAddressWaiting, std::memory_order_relaxed);
      });
}

HostEntry* FindHostByAddress6(const uint8_t* address) {
  return FindOrAppend(
      g_address6_table[base::Crc32(address, 16) & kBucketMask],
      [&](const HostEntry* entry) { return std::memcmp(entry->address6, address, 16) == 0; },
      [&](HostEntry& entry) {
        base::FormatIpv6(address, entry.text);
        entry.is_address6 = true;
        std::memcpy(entry.address6, address, 16);
        entry.state.store(kHostAddressWaiting, std::memory_order_relaxed);
      });
}

int QueuedHostCount() {
  std::lock_guard<std::mutex> lock(TableLock());
  return g_queue.Count();
}

}  // namespace resolver
