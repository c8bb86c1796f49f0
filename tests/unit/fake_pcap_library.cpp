// A stand-in for the pcap library, loaded by the pcap driver the way the real one
// is: one device, "fake0", that never has a packet, so a read waits until
// pcap_breakloop ends it, as the real library's does. A test can hold up the next
// read or device listing, as a call stuck inside a real library would be, and
// count the handles and listings made and given back.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>

#include "fake_pcap_common.h"

namespace {

using Device = FakePcapDevice;

struct Handle {
  int reads = 0;
  bool broken = false;  // under g_mutex
};

enum Call { kRead = 1, kListing = 2 };

std::mutex g_mutex;
// Waits poll rather than use a condition variable: this library is unloaded at a
// time that depends on the threads left behind, and a destructor the thread
// sanitizer leaves registered for exit would then run on unmapped memory. The
// state here has no destructors at all.
template <typename Ready>
bool WaitFor(std::unique_lock<std::mutex>& lock, Ready ready, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!ready()) {
    if (timeout_ms >= 0 && std::chrono::steady_clock::now() >= deadline) return false;
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    lock.lock();
  }
  return true;
}
int g_hold = 0;      // the kind of call to hold next
int g_held[3] = {};  // calls of each kind held now
bool g_release = false;
int g_handles_open = 0;
int g_handles_closed = 0;
int g_listings_made = 0;
int g_listings_freed = 0;

void HoldWhenAsked(int kind) {
  std::unique_lock<std::mutex> lock(g_mutex);
  if (g_hold != kind) return;
  g_hold = 0;
  ++g_held[kind];
  WaitFor(
      lock, [] { return g_release; }, -1);
  --g_held[kind];
}

}  // namespace

FAKE_PCAP_EXPORT int pcap_findalldevs(Device** devices, char*) {
  HoldWhenAsked(kListing);
  static const char kName[] = "fake0";
  auto* device = new Device{};
  device->name = new char[sizeof(kName)];
  std::memcpy(device->name, kName, sizeof(kName));
  *devices = device;
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_listings_made;
  return 0;
}

FAKE_PCAP_EXPORT void pcap_freealldevs(Device* devices) {
  while (devices) {
    Device* next = devices->next;
    delete[] devices->name;
    delete devices;
    devices = next;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_listings_freed;
}

FAKE_PCAP_EXPORT Handle* pcap_open_live(const char*, int, int, int, char*) {
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_handles_open;
  return new Handle;
}

FAKE_PCAP_EXPORT int pcap_setnonblock(Handle*, int, char*) {
  return 0;
}

FAKE_PCAP_EXPORT int pcap_next_ex(Handle* handle, void**, const uint8_t**) {
  HoldWhenAsked(kRead);
  // Touches the handle after the hold: a handle closed under a stuck read shows.
  std::unique_lock<std::mutex> lock(g_mutex);
  ++handle->reads;
  WaitFor(
      lock, [handle] { return handle->broken; }, -1);
  handle->broken = false;
  return -2;  // ended by pcap_breakloop
}

FAKE_PCAP_EXPORT void pcap_breakloop(Handle* handle) {
  std::lock_guard<std::mutex> lock(g_mutex);
  handle->broken = true;
}

FAKE_PCAP_EXPORT void pcap_close(Handle* handle) {
  delete handle;
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_handles_closed;
}

FAKE_PCAP_EXPORT int pcap_datalink(Handle*) {
  return 1;  // Ethernet
}

FAKE_PCAP_EXPORT char* pcap_geterr(Handle*) {
  static char none[] = "";
  return none;
}

// The test's side.

FAKE_PCAP_EXPORT void fake_pcap_hold(int kind) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_hold = kind;
  g_release = false;
}

FAKE_PCAP_EXPORT bool fake_pcap_wait_held(int kind, int timeout_ms) {
  std::unique_lock<std::mutex> lock(g_mutex);
  return WaitFor(
      lock, [kind] { return g_held[kind] > 0; }, timeout_ms);
}

FAKE_PCAP_EXPORT void fake_pcap_release() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_release = true;
}

// Handles opened and closed, listings made and freed, so far.
FAKE_PCAP_EXPORT void fake_pcap_counts(int* counts) {
  std::lock_guard<std::mutex> lock(g_mutex);
  counts[0] = g_handles_open;
  counts[1] = g_handles_closed;
  counts[2] = g_listings_made;
  counts[3] = g_listings_freed;
}
