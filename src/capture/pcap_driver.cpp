#include "capture/pcap_driver.h"

#include <cctype>
#include <cstring>
#include <thread>

#include "base/text_compare.h"
#include "capture/link_frame.h"
#include "capture/packet_decode.h"
#ifdef _WIN32
#include "capture/adapter_info.h"
#endif

namespace capture {
namespace {

// The few pieces of the library's interface we use, declared as it defines them.
// Its time stamp is a C `struct timeval`, two longs on every system we run on.
struct PcapTimeval {
  long seconds;
  long microseconds;
};
struct PcapPacketHeader {
  PcapTimeval time;
  uint32_t captured_bytes;
  uint32_t original_bytes;
};
struct PcapInterface {
  PcapInterface* next;
  char* name;
  char* description;
  void* addresses;
  uint32_t flags;
};
struct PcapHandle;

using FindAllDevicesFunction = int (*)(PcapInterface**, char*);
using FreeAllDevicesFunction = void (*)(PcapInterface*);
using OpenLiveFunction = PcapHandle* (*)(const char*, int, int, int, char*);
using NextExFunction = int (*)(PcapHandle*, PcapPacketHeader**, const uint8_t**);
using CloseFunction = void (*)(PcapHandle*);
using BreakLoopFunction = void (*)(PcapHandle*);
using DataLinkFunction = int (*)(PcapHandle*);
using GetErrorFunction = char* (*)(PcapHandle*);
// Opening in steps, so that the kernel buffer's size can be chosen; libraries
// without these open with pcap_open_live and their default buffer.
using CreateFunction = PcapHandle* (*)(const char*, char*);
using SetIntFunction = int (*)(PcapHandle*, int);
using ActivateFunction = int (*)(PcapHandle*);
// The library's counts since the opening; Windows builds of it append three more
// fields, so the struct passed in has room for them.
struct PcapStatistics {
  uint32_t received;
  uint32_t dropped;
  uint32_t interface_dropped;
  uint32_t windows_only[3];
};
using StatisticsFunction = int (*)(PcapHandle*, PcapStatistics*);
// A compiled filter. The snapshot length cuts a frame only once the library has it;
// a filter that takes every packet makes the kernel itself keep no more than that
// (its program returns the snapshot length), so full-size frames do not fill the
// kernel's buffer ten times as fast.
struct PcapFilterProgram {
  uint32_t instruction_count;
  void* instructions;
};
using CompileFunction = int (*)(PcapHandle*, PcapFilterProgram*, const char*, int, uint32_t);
using SetFilterFunction = int (*)(PcapHandle*, PcapFilterProgram*);
using FreeCodeFunction = void (*)(PcapFilterProgram*);
constexpr uint32_t kNetmaskUnknown = 0xFFFFFFFF;

constexpr int kErrorBufferBytes = 512;  // the library writes at most 256
// What the library keeps of each frame: the longest header chain the decoder reads,
// behind the widest link header we turn into Ethernet. Nothing counted needs more,
// and every byte less is one the kernel, the library and the hand-off do not copy.
constexpr int kSnapshotBytes =
    static_cast<int>(kLongestHeaderChainBytes - kEthernetHeaderBytes + kWidestLinkHeaderBytes);
// The hand-off between a watcher and its capture thread; a power of two, so that
// the free-running counters below map onto slots across their wrap.
constexpr uint32_t kRingSlots = 4096;
// The kernel buffer of an opening: at 1 Gbit/s of minimum-size frames (1.49 million
// a second) with the kernel's per-frame header, about 20 ms of traffic.
constexpr int kKernelBufferBytes = 32 << 20;
// The watcher blocks in the library until a packet comes or a stop breaks the read.
// The timeout only bounds how long a library that batches packets holds a partly
// filled batch (Linux: the block a packet went into); an idle device is not woken
// by it there, and where a library does return at the timeout it reads again.
constexpr int kReadTimeoutMs = 10;
// The library's result when pcap_breakloop ended a read.
constexpr int kBreakResult = -2;
// The library's drop count is read at most this often while packets flow, looked
// at every kStatisticsCheckEvery packets, and once more when an opening closes.
constexpr int64_t kStatisticsEveryMs = 500;
constexpr uint32_t kStatisticsCheckEvery = 64;
// The device list's poll: a change only makes the program read this computer's
// addresses again, which its minute tick does anyway, so a slow look suffices.
constexpr int32_t kChangePollMs = 5000;

// Guards the few pointers the watcher, the capture thread and the control thread
// share. Held only for a pointer copy or an event's set, so waiting for it spins;
// a system lock would, on contention, cost a call to Wine's server each time. A
// yield only gives way to threads of the same priority or above on Windows, so a
// long wait sleeps and lets a lower-priority holder (the control thread) finish.
class ShortLock {
 public:
  void Lock() {
    for (int spins = 0; locked_.exchange(true, std::memory_order_acquire); ++spins) {
      if (spins < kYields)
        std::this_thread::yield();
      else
        platform::SleepMilliseconds(1);
    }
  }
  void Unlock() { locked_.store(false, std::memory_order_release); }

 private:
  static constexpr int kYields = 64;
  std::atomic<bool> locked_{false};
};

class ShortLockGuard {
 public:
  explicit ShortLockGuard(ShortLock& lock) : lock_(lock) { lock_.Lock(); }
  ~ShortLockGuard() { lock_.Unlock(); }
  ShortLockGuard(const ShortLockGuard&) = delete;
  ShortLockGuard& operator=(const ShortLockGuard&) = delete;

 private:
  ShortLock& lock_;
};

#ifdef _WIN32
const char* const kLibraryName = "wpcap.dll";
#else
const char* const kLibraryName = "libpcap.so.0.8";
#endif

}  // namespace

struct PcapDriver::Library {
  platform::SharedLibrary library;
  FindAllDevicesFunction find_all_devices = nullptr;
  FreeAllDevicesFunction free_all_devices = nullptr;
  OpenLiveFunction open_live = nullptr;
  NextExFunction next_ex = nullptr;
  BreakLoopFunction break_loop = nullptr;
  CloseFunction close = nullptr;
  DataLinkFunction data_link = nullptr;
  GetErrorFunction get_error = nullptr;
  CreateFunction create = nullptr;  // the rest null too when any is missing
  SetIntFunction set_snapshot_length = nullptr;
  SetIntFunction set_promiscuous = nullptr;
  SetIntFunction set_timeout = nullptr;
  SetIntFunction set_buffer_size = nullptr;
  ActivateFunction activate = nullptr;
  StatisticsFunction statistics = nullptr;  // optional on its own
  CompileFunction compile = nullptr;        // optional, the three together
  SetFilterFunction set_filter = nullptr;
  FreeCodeFunction free_code = nullptr;
#ifdef _WIN32
  AdapterInfoSource adapter_info;
#endif
  std::mutex list_mutex;  // the device list calls, from the control and change threads

  template <typename Function>
  bool Bind(Function& function, const char* name) {
    function = reinterpret_cast<Function>(library.Symbol(name));
    return function != nullptr;
  }

  // Device names as the library lists them now, at most max_count.
  bool ListDevices(std::vector<std::string>& names, int max_count) {
    names.clear();
    std::lock_guard<std::mutex> lock(list_mutex);
    PcapInterface* devices = nullptr;
    char error[kErrorBufferBytes] = {};
    if (find_all_devices(&devices, error) != 0) return false;
    for (PcapInterface* device = devices; device && static_cast<int>(names.size()) < max_count;
         device = device->next)
      if (device->name) names.emplace_back(device->name);
    if (devices) free_all_devices(devices);
    return true;
  }
};

// One opening of a device: its handle and the ring its watcher fills. Each opening
// has its own, so a watcher left behind by a close never writes where the next
// opening's watcher or reader works; the handle closes with the last holder.
struct PcapDriver::Watch {
  Watch(std::shared_ptr<Library> owner, PcapHandle* handle, int link)
      : library(std::move(owner)),
        pcap(handle),
        link_type(link),
        ring(new uint8_t[kRingSlots * kReceiveBufferBytes]) {}
  ~Watch() { library->close(pcap); }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  uint8_t* Slot(uint32_t count) const {
    return ring.get() + static_cast<size_t>(count % kRingSlots) * kReceiveBufferBytes;
  }
  uint32_t Waiting() const { return tail.load() - head.load(); }

  const std::shared_ptr<Library> library;
  PcapHandle* const pcap;
  const int link_type;
  std::atomic<bool> watching{true};
  // Wakes a watcher that waits for room in a full ring (set by the reader when it
  // frees slots while wants_room is up) or for its capture mode, and a stop.
  platform::Event wake{false};
  std::atomic<bool> wants_room{false};
  // One writer (the watcher) and one reader (the adapter's capture thread), no
  // lock between them: slots from head up to tail wait. The watcher fills the slot
  // at tail before it moves tail on, the reader copies out the slot at head before
  // it moves head on.
  const std::unique_ptr<uint8_t[]> ring;
  std::atomic<uint32_t> head{0};
  std::atomic<uint32_t> tail{0};
  // The library's drop count as last read for this opening; the watcher's only.
  uint32_t dropped_seen = 0;
};

struct PcapDriver::Adapter : std::enable_shared_from_this<Adapter> {
  std::string device;
  uint32_t handle = 0;

  // Control-thread state.
  uint32_t packet_filter = kDefaultPacketFilter;
  bool promiscuous = false;
  std::unique_ptr<platform::Thread> watcher;

  // Read by the watcher.
  std::atomic<uint32_t> mode{kCaptureModeStop};
  // Packets the library reports it dropped, over every opening of the device.
  std::atomic<uint64_t> dropped{0};

  // Shared by the watcher, the capture thread and the control thread; only the
  // control thread changes them. watch is the current opening, null while closed;
  // closed holds earlier openings whose watcher has ended with packets still in
  // their ring, oldest first: the reader empties them before it reads the current
  // one, so a stop or a reopening loses nothing the library handed over.
  ShortLock lock;
  platform::Event* event = nullptr;
  std::shared_ptr<Watch> watch;
  std::vector<std::shared_ptr<Watch>> closed;

  bool WantsPromiscuous() const {
    return (packet_filter & kPacketTypePromiscuous) != 0 || mode.load() == kCaptureModeAll;
  }
};

// The adapter-change watch of one SetAdapterChangeEvent registration.
struct PcapDriver::ChangeWatch {
  explicit ChangeWatch(std::shared_ptr<Library> owner) : library(std::move(owner)) {}

  const std::shared_ptr<Library> library;
  std::atomic<bool> watching{true};
  platform::Event stop{true};
  std::mutex mutex;
  platform::Event* event = nullptr;  // the caller's, under mutex; null once stopped
};

namespace {

// Adds what the library dropped since the last reading to the adapter's count.
void ReadDrops(PcapDriver::Adapter& a, PcapDriver::Watch& w) {
  if (!w.library->statistics) return;
  PcapStatistics statistics{};
  if (w.library->statistics(w.pcap, &statistics) != 0) return;
  // The library's count is 32 bits wide; the difference stays right across a wrap.
  a.dropped.fetch_add(statistics.dropped - w.dropped_seen);
  w.dropped_seen = statistics.dropped;
}

// Makes the slots up to tail visible, and sets the event when the reader may be
// about to wait: it had taken everything published before. Both sides store their
// own counter and then load the other's (sequentially consistent), so either the
// reader sees the new tail or the watcher sees the reader caught up.
bool Publish(PcapDriver::Adapter& a, PcapDriver::Watch& w, uint32_t published, uint32_t tail) {
  w.tail.store(tail);
  if (w.head.load() != published) return true;
  ShortLockGuard guard(a.lock);
  if (a.watch.get() != &w) return false;  // closed meanwhile
  if (a.event) a.event->Set();
  return true;
}

// Takes packets off the library for as long as w is the adapter's current opening.
// Each read blocks until a packet comes (or a stop breaks it), and each packet is
// published as soon as it is in the ring: the watcher cannot tell whether its next
// read will wait, so nothing may be held back for later. While the ring is full it
// waits for the reader to free room, and before its capture mode is set (the
// device opens a moment earlier) it does not read at: the kernel's buffer holds
// what comes meanwhile.
void RunWatcher(PcapDriver::Adapter& a, PcapDriver::Watch& w) {
  uint32_t tail = w.tail.load(std::memory_order_relaxed);
  uint64_t statistics_due = 0;
  uint32_t until_check = 1;
  while (w.watching.load(std::memory_order_relaxed)) {
    if (a.mode.load() == kCaptureModeStop) {
      w.wake.Wait(-1);
      continue;
    }
    if (tail - w.head.load(std::memory_order_acquire) == kRingSlots) {
      w.wants_room.store(true);
      if (tail - w.head.load() == kRingSlots && w.watching.load()) w.wake.Wait(-1);
      w.wants_room.store(false);
      continue;
    }
    PcapPacketHeader* header = nullptr;
    const uint8_t* data = nullptr;
    const int result = w.library->next_ex(w.pcap, &header, &data);
    if (result == 0 || result == kBreakResult) continue;  // the timeout, or a stop
    if (result < 0) break;                                // the device went away
    // A packet in hand when the adapter was stopped is dropped.
    if (a.mode.load(std::memory_order_relaxed) != kCaptureModeStop &&
        StoreFrame(w.link_type, data, header->captured_bytes, header->original_bytes,
                   static_cast<uint32_t>(header->time.seconds),
                   static_cast<uint32_t>(header->time.microseconds), w.Slot(tail))) {
      ++tail;
      if (!Publish(a, w, tail - 1, tail)) return;
    }
    if (--until_check == 0) {
      until_check = kStatisticsCheckEvery;
      uint64_t now = platform::TickMilliseconds();
      if (now >= statistics_due) {
        ReadDrops(a, w);
        statistics_due = now + kStatisticsEveryMs;
      }
    }
  }
  ReadDrops(a, w);
}

void WatchAdapterChanges(PcapDriver::ChangeWatch& watch) {
  constexpr int kAllDevices = 1 << 16;
  std::vector<std::string> known;
  std::vector<std::string> now;
  bool have_known = watch.library->ListDevices(known, kAllDevices);
  while (watch.watching.load()) {
    if (watch.stop.Wait(kChangePollMs)) break;
    if (!watch.library->ListDevices(now, kAllDevices)) continue;
    if (have_known && now != known) {
      std::lock_guard<std::mutex> lock(watch.mutex);
      if (watch.event) watch.event->Set();
    }
    known.swap(now);
    have_known = true;
  }
}

}  // namespace

PcapDriver::PcapDriver(uint32_t stop_limit_ms) : stop_limit_ms_(stop_limit_ms) {}

PcapDriver::~PcapDriver() {
  StopChangeWatch();
  for (auto& adapter : owned_adapters_) {
    {
      ShortLockGuard guard(adapter->lock);
      adapter->event = nullptr;
    }
    CloseCapture(*adapter);
  }
}

bool PcapDriver::Open() {
  return Open(kLibraryName);
}

bool PcapDriver::Open(const std::string& library_name) {
  auto library = std::make_shared<Library>();
  if (!library->library.Open(library_name)) return false;
  if (!library->Bind(library->find_all_devices, "pcap_findalldevs") ||
      !library->Bind(library->free_all_devices, "pcap_freealldevs") ||
      !library->Bind(library->open_live, "pcap_open_live") ||
      !library->Bind(library->next_ex, "pcap_next_ex") ||
      !library->Bind(library->break_loop, "pcap_breakloop") ||
      !library->Bind(library->close, "pcap_close") ||
      !library->Bind(library->data_link, "pcap_datalink") ||
      !library->Bind(library->get_error, "pcap_geterr"))
    return false;
  if (!library->Bind(library->create, "pcap_create") ||
      !library->Bind(library->set_snapshot_length, "pcap_set_snaplen") ||
      !library->Bind(library->set_promiscuous, "pcap_set_promisc") ||
      !library->Bind(library->set_timeout, "pcap_set_timeout") ||
      !library->Bind(library->set_buffer_size, "pcap_set_buffer_size") ||
      !library->Bind(library->activate, "pcap_activate"))
    library->create = nullptr;
  library->Bind(library->statistics, "pcap_stats");
  if (!library->Bind(library->compile, "pcap_compile") ||
      !library->Bind(library->set_filter, "pcap_setfilter") ||
      !library->Bind(library->free_code, "pcap_freecode"))
    library->compile = nullptr;
#ifdef _WIN32
  // Hardware addresses and media come from the IP helper; without it they stay
  // zero and 802.3.
  library->adapter_info.Open();
#endif
  library_ = std::move(library);
  return true;
}

std::string PcapDriver::LastError() const {
  std::lock_guard<std::mutex> lock(error_mutex_);
  return last_error_;
}

PcapDriver::Adapter* PcapDriver::Find(uint32_t handle) const {
  if (handle == 0 || handle > static_cast<uint32_t>(kMaxKnownAdapters)) return nullptr;
  return adapters_[handle - 1].load(std::memory_order_acquire);
}

bool PcapDriver::ListAdapters(AdapterList& list) {
  std::memset(list, 0, kAdapterListBytes);
  std::vector<std::string> names;
  if (!library_ || !library_->ListDevices(names, kMaxAdapters)) return false;
#ifdef _WIN32
  std::vector<AdapterDescription> descriptions;
  library_->adapter_info.Read(descriptions);
#endif
  uint32_t count = 0;
  for (const std::string& name : names) {
    Adapter* adapter = nullptr;
    for (auto& known : owned_adapters_)
      if (known->device == name) adapter = known.get();
    if (!adapter) {
      if (owned_adapters_.size() >= static_cast<size_t>(kMaxKnownAdapters)) continue;
      auto created = std::make_shared<Adapter>();
      created->device = name;
      created->handle = static_cast<uint32_t>(owned_adapters_.size() + 1);
      adapter = created.get();
      owned_adapters_.push_back(std::move(created));
      adapters_[adapter->handle - 1].store(adapter, std::memory_order_release);
    }
    AdapterEntry entry;
    entry.name = name;
    entry.handle = adapter->handle;
#ifdef _WIN32
    // Device names carry the adapter's GUID in braces, as the IP helper names it.
    size_t open = name.find('{');
    size_t close = name.find('}', open == std::string::npos ? 0 : open);
    if (open != std::string::npos && close != std::string::npos) {
      std::string guid = name.substr(open, close - open + 1);
      for (const AdapterDescription& description : descriptions) {
        if (!base::SameTextIgnoringCase(description.adapter_name, guid)) continue;
        std::memcpy(entry.address, description.address, kMacAddressBytes);
        if (description.is_wan) entry.medium = kMediumWan;
        break;
      }
    }
#endif
    PutAdapterEntry(list, static_cast<int>(count), entry);
    ++count;
  }
  PutAdapterCount(list, count);
  return true;
}

bool PcapDriver::OpenCapture(Adapter& adapter) {
  char error[kErrorBufferBytes] = {};
  bool promiscuous = adapter.WantsPromiscuous();
  PcapHandle* pcap = nullptr;
  std::string failure;
  if (library_->create) {
    pcap = library_->create(adapter.device.c_str(), error);
    // Warnings (positive results) still leave a working handle.
    if (pcap && (library_->set_snapshot_length(pcap, kSnapshotBytes) != 0 ||
                 library_->set_promiscuous(pcap, promiscuous ? 1 : 0) != 0 ||
                 library_->set_timeout(pcap, kReadTimeoutMs) != 0 ||
                 library_->set_buffer_size(pcap, kKernelBufferBytes) != 0 ||
                 library_->activate(pcap) < 0)) {
      failure = library_->get_error(pcap);
      if (failure.empty()) failure = "cannot activate the capture";
    }
  } else {
    pcap = library_->open_live(adapter.device.c_str(), kSnapshotBytes, promiscuous ? 1 : 0,
                               kReadTimeoutMs, error);
  }
  if (!failure.empty()) {
    // Reported below with the handle closed.
  } else if (!pcap) {
    failure = error;
  } else if (!IsSupportedLinkType(library_->data_link(pcap))) {
    failure = "link type " + std::to_string(library_->data_link(pcap)) + " not supported";
  } else if (library_->compile) {
    // The empty expression takes every packet. Without it the capture still
    // works, only with whole frames in the kernel's buffer.
    PcapFilterProgram program{};
    if (library_->compile(pcap, &program, "", 1, kNetmaskUnknown) == 0) {
      library_->set_filter(pcap, &program);
      library_->free_code(&program);
    }
  }
  if (!failure.empty()) {
    if (pcap) library_->close(pcap);
    std::lock_guard<std::mutex> lock(error_mutex_);
    last_error_ = adapter.device + ": " + failure;
    return false;
  }
  auto watch = std::make_shared<Watch>(library_, pcap, library_->data_link(pcap));
  adapter.promiscuous = promiscuous;
  {
    ShortLockGuard guard(adapter.lock);
    adapter.watch = watch;
  }
  // The adapter holds the thread that holds the adapter: the body lets go of its
  // references when it ends, or neither would ever be freed.
  auto thread = std::make_unique<platform::Thread>();
  bool started = thread->Start(
      [watched = adapter.shared_from_this(), watch]() mutable {
        RunWatcher(*watched, *watch);
        watch.reset();
        watched.reset();
      },
      platform::ThreadPriority::kAboveNormal);
  if (!started) {
    {
      ShortLockGuard guard(adapter.lock);
      adapter.watch.reset();
    }
    std::lock_guard<std::mutex> lock(error_mutex_);
    last_error_ = adapter.device + ": cannot start the watcher";
    return false;
  }
  adapter.watcher = std::move(thread);
  return true;
}

void PcapDriver::CloseCapture(Adapter& adapter) {
  std::shared_ptr<Watch> watch;
  {
    ShortLockGuard guard(adapter.lock);
    watch = std::move(adapter.watch);
  }
  if (!watch) return;
  watch->watching.store(false);
  watch->wake.Set();
  watch->library->break_loop(watch->pcap);
  // Should the watcher hang inside the library anyway, it is left behind with the
  // opening it holds; the handle closes when the watcher lets go of it, never
  // under it.
  bool ended = adapter.watcher->Join(stop_limit_ms_);
  adapter.watcher.reset();
  // What the ring still holds was handed over by the library: it waits for the
  // reader. A watcher that has not ended may still be writing, so its ring goes.
  if (ended && watch->Waiting() > 0) {
    ShortLockGuard guard(adapter.lock);
    adapter.closed.push_back(std::move(watch));
  }
}

bool PcapDriver::ApplyPromiscuity(Adapter& adapter) {
  if (!adapter.watch || adapter.promiscuous == adapter.WantsPromiscuous()) return true;
  CloseCapture(adapter);
  return OpenCapture(adapter);
}

bool PcapDriver::ReadPacket(const ReadRequest& request) {
  return request.buffer && ReadPackets(request.adapter, request.buffer, 1) == 1;
}

namespace {

// Copies up to max_count waiting packets out of w's ring; the reader's side.
int TakeFromRing(PcapDriver::Watch& w, uint8_t* buffers, int max_count) {
  uint32_t head = w.head.load(std::memory_order_relaxed);
  uint32_t waiting = w.tail.load() - head;
  int count = waiting < static_cast<uint32_t>(max_count) ? static_cast<int>(waiting) : max_count;
  for (int i = 0; i < count; ++i) {
    const uint8_t* slot = w.Slot(head + static_cast<uint32_t>(i));
    uint32_t captured = GetReceiveHeader(slot).captured_bytes;
    std::memcpy(buffers + static_cast<size_t>(i) * kReceiveBufferBytes, slot,
                kReceiveHeaderBytes + captured);
  }
  if (count == 0) return 0;
  w.head.store(head + static_cast<uint32_t>(count));
  if (w.wants_room.load()) w.wake.Set();
  return count;
}

}  // namespace

int PcapDriver::ReadPackets(uint32_t handle, uint8_t* buffers, int max_count) {
  Adapter* adapter = Find(handle);
  if (!adapter || !buffers || max_count <= 0) return 0;
  for (;;) {
    // The reader's own reference keeps the ring alive through the copy, also when
    // the control thread closes the opening meanwhile.
    std::shared_ptr<Watch> watch;
    bool earlier;
    {
      ShortLockGuard guard(adapter->lock);
      earlier = !adapter->closed.empty();
      watch = earlier ? adapter->closed.front() : adapter->watch;
    }
    if (!watch) return 0;
    int count = TakeFromRing(*watch, buffers, max_count);
    if (count > 0 || !earlier) return count;
    // An earlier opening is empty now: on to the next one.
    ShortLockGuard guard(adapter->lock);
    if (!adapter->closed.empty() && adapter->closed.front() == watch)
      adapter->closed.erase(adapter->closed.begin());
  }
}

bool PcapDriver::QueryDroppedPackets(uint32_t handle, uint64_t& dropped) {
  Adapter* adapter = Find(handle);
  if (!adapter || !library_ || !library_->statistics) return false;
  dropped = adapter->dropped.load();
  return true;
}

bool PcapDriver::SetCaptureMode(uint32_t handle, uint32_t mode) {
  Adapter* adapter = Find(handle);
  if (!adapter) return false;
  adapter->mode.store(mode);
  if (!ApplyPromiscuity(*adapter)) return false;
  ShortLockGuard guard(adapter->lock);
  if (adapter->watch) adapter->watch->wake.Set();
  return true;
}

bool PcapDriver::ReleaseAdapter(uint32_t handle) {
  Adapter* adapter = Find(handle);
  if (!adapter) return false;
  {
    ShortLockGuard guard(adapter->lock);
    adapter->event = nullptr;
  }
  CloseCapture(*adapter);
  {
    ShortLockGuard guard(adapter->lock);
    adapter->closed.clear();
  }
  adapter->mode.store(kCaptureModeStop);
  return true;
}

bool PcapDriver::SetPacketEvent(uint32_t handle, platform::Event* event) {
  Adapter* adapter = Find(handle);
  if (!adapter) return false;
  if (!event) {
    {
      ShortLockGuard guard(adapter->lock);
      adapter->event = nullptr;
    }
    CloseCapture(*adapter);
    return true;
  }
  // The device is opened here, so that an adapter that cannot be captured on
  // fails the start of its capture.
  if (!adapter->watch && !OpenCapture(*adapter)) return false;
  ShortLockGuard guard(adapter->lock);
  adapter->event = event;
  if (!adapter->closed.empty() || adapter->watch->Waiting() > 0) event->Set();
  return true;
}

bool PcapDriver::SetAdapterValue(AdapterValueBlock& block) {
  AdapterValue request = GetAdapterValue(block);
  Adapter* adapter = Find(request.adapter);
  if (!adapter || request.object_id != kPacketFilterObject || request.length != 4) return false;
  adapter->packet_filter = request.value;
  return ApplyPromiscuity(*adapter);
}

bool PcapDriver::QueryAdapterValue(AdapterValueBlock& block) {
  AdapterValue request = GetAdapterValue(block);
  Adapter* adapter = Find(request.adapter);
  if (!adapter || request.object_id != kPacketFilterObject || request.length != 4) return false;
  request.value = adapter->packet_filter;
  PutAdapterValue(block, request);
  return true;
}

void PcapDriver::StopChangeWatch() {
  if (!change_watch_) return;
  {
    // From here on the caller's event is never touched, also by a watcher that
    // outlives the wait below.
    std::lock_guard<std::mutex> lock(change_watch_->mutex);
    change_watch_->event = nullptr;
  }
  change_watch_->watching.store(false);
  change_watch_->stop.Set();
  change_thread_->Join(stop_limit_ms_);
  change_thread_.reset();
  change_watch_.reset();
}

bool PcapDriver::SetAdapterChangeEvent(platform::Event* event) {
  StopChangeWatch();
  if (!event) return true;
  if (!library_) return false;
  auto watch = std::make_shared<ChangeWatch>(library_);
  watch->event = event;
  auto thread = std::make_unique<platform::Thread>();
  if (!thread->Start([watch] { WatchAdapterChanges(*watch); })) return false;
  change_watch_ = std::move(watch);
  change_thread_ = std::move(thread);
  return true;
}

}  // namespace capture
