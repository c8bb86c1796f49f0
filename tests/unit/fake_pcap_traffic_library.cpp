// A stand-in pcap library that has traffic: one device, "fake0", opened in steps
// (pcap_create ... pcap_activate), whose handles deliver the Ethernet frames the
// test queues, each carrying its sequence number, and report the drop count the
// test sets, counted per handle the way the real library counts per opening. A read
// waits while nothing is queued, until pcap_breakloop ends it, as the real one's
// does; once the test has said the device is gone, a read with nothing queued fails.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>

#include "fake_pcap_common.h"

namespace {

using Device = FakePcapDevice;

struct Timeval {
  long seconds;
  long microseconds;
};
struct Header {
  Timeval time;
  uint32_t captured_bytes;
  uint32_t original_bytes;
};
struct Statistics {
  uint32_t received;
  uint32_t dropped;
  uint32_t interface_dropped;
};

constexpr int kFrameBytes = 14 + 20 + 8 + 4;  // Ethernet, IPv4, UDP, the number

struct Handle {
  Header header{};
  uint8_t frame[kFrameBytes] = {};
  bool broken = false;  // under g_mutex
};

std::mutex g_mutex;
uint32_t g_next = 0;     // sequence number of the next frame
uint32_t g_queued = 0;   // frames not yet delivered
uint32_t g_dropped = 0;  // what the next pcap_stats reports
int g_buffer_bytes = 0;  // the last buffer size asked for
int g_activated = 0;
uint32_t g_reads = 0;  // pcap_next_ex calls
bool g_gone = false;   // the device has gone away

}  // namespace

FAKE_PCAP_EXPORT int pcap_findalldevs(Device** devices, char*) {
  static const char kName[] = "fake0";
  auto* device = new Device{};
  device->name = new char[sizeof(kName)];
  std::memcpy(device->name, kName, sizeof(kName));
  *devices = device;
  return 0;
}

FAKE_PCAP_EXPORT void pcap_freealldevs(Device* devices) {
  while (devices) {
    Device* next = devices->next;
    delete[] devices->name;
    delete devices;
    devices = next;
  }
}

FAKE_PCAP_EXPORT Handle* pcap_open_live(const char*, int, int, int, char*) {
  return nullptr;  // the driver must take the steps below
}
FAKE_PCAP_EXPORT Handle* pcap_create(const char*, char*) {
  return new Handle;
}
FAKE_PCAP_EXPORT int pcap_set_snaplen(Handle*, int) {
  return 0;
}
FAKE_PCAP_EXPORT int pcap_set_promisc(Handle*, int) {
  return 0;
}
FAKE_PCAP_EXPORT int pcap_set_timeout(Handle*, int) {
  return 0;
}
FAKE_PCAP_EXPORT int pcap_set_buffer_size(Handle*, int bytes) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_buffer_bytes = bytes;
  return 0;
}
FAKE_PCAP_EXPORT int pcap_activate(Handle*) {
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_activated;
  return 0;
}
FAKE_PCAP_EXPORT int pcap_setnonblock(Handle*, int, char*) {
  return 0;
}

FAKE_PCAP_EXPORT int pcap_next_ex(Handle* handle, Header** header, const uint8_t** data) {
  uint32_t number;
  {
    std::unique_lock<std::mutex> lock(g_mutex);
    ++g_reads;
    // Polls rather than waits on a condition variable, for the reason the other
    // stand-in gives: nothing here may have a destructor.
    while (g_queued == 0 && !g_gone && !handle->broken) {
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      lock.lock();
    }
    if (handle->broken) {
      handle->broken = false;
      return -2;
    }
    if (g_queued == 0) return -1;
    --g_queued;
    number = g_next++;
  }
  uint8_t* frame = handle->frame;
  std::memset(frame, 0, kFrameBytes);
  frame[12] = 0x08;  // IPv4
  uint8_t* ip = frame + 14;
  ip[0] = 0x45;
  ip[3] = 20 + 8 + 4;  // total length
  ip[8] = 64;
  ip[9] = 17;  // UDP
  ip[12] = 127;
  ip[15] = 1;
  ip[16] = 127;
  ip[19] = 1;
  ip[22] = 0x30;  // destination port 12345
  ip[23] = 0x39;
  ip[25] = 12;  // UDP length
  std::memcpy(ip + 28, &number, 4);
  handle->header.captured_bytes = kFrameBytes;
  handle->header.original_bytes = kFrameBytes;
  handle->header.time.seconds = 1;
  *header = &handle->header;
  *data = frame;
  return 1;
}

FAKE_PCAP_EXPORT int pcap_stats(Handle*, Statistics* statistics) {
  std::lock_guard<std::mutex> lock(g_mutex);
  statistics->received = 0;
  statistics->dropped = g_dropped;
  statistics->interface_dropped = 0;
  return 0;
}

FAKE_PCAP_EXPORT void pcap_breakloop(Handle* handle) {
  std::lock_guard<std::mutex> lock(g_mutex);
  handle->broken = true;
}

FAKE_PCAP_EXPORT void pcap_close(Handle* handle) {
  delete handle;
}
FAKE_PCAP_EXPORT int pcap_datalink(Handle*) {
  return 1;  // Ethernet
}
FAKE_PCAP_EXPORT char* pcap_geterr(Handle*) {
  static char none[] = "";
  return none;
}

// The test's side.

FAKE_PCAP_EXPORT void fake_traffic_queue(uint32_t count) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_queued += count;
}
FAKE_PCAP_EXPORT void fake_traffic_set_dropped(uint32_t dropped) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_dropped = dropped;
}
// The last kernel buffer size asked for and how many handles were activated.
FAKE_PCAP_EXPORT void fake_traffic_opening(int* values) {
  std::lock_guard<std::mutex> lock(g_mutex);
  values[0] = g_buffer_bytes;
  values[1] = g_activated;
}
// Frames delivered so far (the next sequence number) and pcap_next_ex calls made.
FAKE_PCAP_EXPORT void fake_traffic_counts(uint32_t* values) {
  std::lock_guard<std::mutex> lock(g_mutex);
  values[0] = g_next;
  values[1] = g_reads;
}
// The device goes away: reads fail once the queue is empty.
FAKE_PCAP_EXPORT void fake_traffic_set_gone(bool gone) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_gone = gone;
}
// Nothing queued, nothing dropped.
FAKE_PCAP_EXPORT void fake_traffic_clear() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_queued = 0;
  g_dropped = 0;
  g_gone = false;
}
