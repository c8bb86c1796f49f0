#include "capture/pcap_driver.h"

#include <cctype>
#include <cstring>

#include "base/text_compare.h"
#include "capture/link_frame.h"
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
using SetNonBlockFunction = int (*)(PcapHandle*, int, char*);
using NextExFunction = int (*)(PcapHandle*, PcapPacketHeader**, const uint8_t**);
using CloseFunction = void (*)(PcapHandle*);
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

constexpr int kErrorBufferBytes = 512;  // the library writes at most 256
// Room for the widest link header we turn into Ethernet, plus a full frame.
constexpr int kSnapshotBytes = kMaxFrameBytes + 16;
// The hand-off between a watcher and its capture thread; a power of two, so that
// the free-running counters below map onto slots across their wrap.
constexpr uint32_t kRingSlots = 4096;
// A watcher taking many packets in one pass makes them visible this often, so the
// capture thread can start on them before the pass ends.
constexpr uint32_t kPublishEvery = 256;
// The kernel buffer of an opening. A watcher sleeps at most kMaxPollMs between
// passes: at 1 Gbit/s that is 6.25 MB of traffic, or, in minimum-size frames
// (1.49 million a second) stored with the kernel's per-frame header, about 12 MB,
// well inside the buffer.
constexpr int kKernelBufferBytes = 32 << 20;
constexpr int kReadTimeoutMs = 1;
// An idle watcher's sleep doubles from kMinPollMs to kMaxPollMs, and is back at
// kMinPollMs as soon as a pass finds packets; a full ring waits kMinPollMs. While
// packets flow, each pass so takes what came in the last 5 ms: under Wine every
// sleep and every event is a call to the server, so passes are kept few.
constexpr int32_t kMinPollMs = 5;
constexpr int32_t kMaxPollMs = 50;
// The library's drop count is read this often while packets flow, and once more
// when an opening closes.
constexpr int64_t kStatisticsEveryMs = 500;
// The device list's poll: a change only makes the program read this computer's
// addresses again, which its minute tick does anyway, so a slow look suffices.
constexpr int32_t kChangePollMs = 5000;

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
  SetNonBlockFunction set_non_block = nullptr;
  NextExFunction next_ex = nullptr;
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

  const std::shared_ptr<Library> library;
  PcapHandle* const pcap;
  const int link_type;
  std::atomic<bool> watching{true};
  platform::Event stop{true};
  // One writer (the watcher) and one reader (the capture thread, under the
  // adapter's mutex), no lock between them: slots from head up to tail wait. The
  // watcher fills the slot at tail before it moves tail on, the reader copies out
  // the slot at head before it moves head on.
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
  // control thread changes watch (the current opening, null while closed).
  std::mutex mutex;
  platform::Event* event = nullptr;
  std::shared_ptr<Watch> watch;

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
  std::lock_guard<std::mutex> lock(a.mutex);
  if (a.watch.get() != &w) return false;  // closed meanwhile
  if (a.event) a.event->Set();
  return true;
}

// Takes packets off the library without blocking, for as long as w is the
// adapter's current opening: each pass reads until the library has nothing more
// (or the ring is full), then the watcher sleeps, longer the longer nothing comes.
void RunWatcher(PcapDriver::Adapter& a, PcapDriver::Watch& w) {
  int32_t sleep_ms = kMinPollMs;
  uint64_t statistics_due = 0;
  while (w.watching.load()) {
    uint32_t published = w.tail.load(std::memory_order_relaxed);
    uint32_t tail = published;
    bool took = false;
    bool full = false;
    bool failed = false;
    while (w.watching.load()) {
      if (tail - w.head.load(std::memory_order_acquire) == kRingSlots) {
        full = true;
        break;
      }
      PcapPacketHeader* header = nullptr;
      const uint8_t* data = nullptr;
      int result = w.library->next_ex(w.pcap, &header, &data);
      if (result == 0) break;
      if (result < 0) {
        failed = true;
        break;
      }
      took = true;
      // Stopped adapters take packets off the library and drop them.
      if (a.mode.load(std::memory_order_relaxed) == kCaptureModeStop) continue;
      if (!StoreFrame(w.link_type, data, header->captured_bytes, header->original_bytes,
                      static_cast<uint32_t>(header->time.seconds),
                      static_cast<uint32_t>(header->time.microseconds), w.Slot(tail)))
        continue;
      ++tail;
      if (tail - published >= kPublishEvery) {
        if (!Publish(a, w, published, tail)) return;
        published = tail;
      }
    }
    if (tail != published && !Publish(a, w, published, tail)) return;
    if (took) {
      uint64_t now = platform::TickMilliseconds();
      if (now >= statistics_due) {
        ReadDrops(a, w);
        statistics_due = now + kStatisticsEveryMs;
      }
    }
    if (failed) break;  // the device went away
    if (took || full) {
      sleep_ms = kMinPollMs;
    } else if (sleep_ms < kMaxPollMs) {
      sleep_ms = sleep_ms * 2 < kMaxPollMs ? sleep_ms * 2 : kMaxPollMs;
    }
    w.stop.Wait(sleep_ms);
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
      std::lock_guard<std::mutex> lock(adapter->mutex);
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
      !library->Bind(library->set_non_block, "pcap_setnonblock") ||
      !library->Bind(library->next_ex, "pcap_next_ex") ||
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
  } else if (library_->set_non_block(pcap, 1, error) != 0) {
    failure = error;
  } else if (!IsSupportedLinkType(library_->data_link(pcap))) {
    failure = "link type " + std::to_string(library_->data_link(pcap)) + " not supported";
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
    std::lock_guard<std::mutex> lock(adapter.mutex);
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
      std::lock_guard<std::mutex> lock(adapter.mutex);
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
    std::lock_guard<std::mutex> lock(adapter.mutex);
    watch = std::move(adapter.watch);
  }
  if (!watch) return;
  watch->watching.store(false);
  watch->stop.Set();
  // The watcher never blocks: it reads without waiting and naps briefly. Should it
  // hang inside the library anyway, it is left behind with the opening it holds;
  // the handle closes when the watcher lets go of it, never under it.
  adapter.watcher->Join(stop_limit_ms_);
  adapter.watcher.reset();
}

bool PcapDriver::ApplyPromiscuity(Adapter& adapter) {
  if (!adapter.watch || adapter.promiscuous == adapter.WantsPromiscuous()) return true;
  CloseCapture(adapter);
  return OpenCapture(adapter);
}

bool PcapDriver::ReadPacket(const ReadRequest& request) {
  return request.buffer && ReadPackets(request.adapter, request.buffer, 1) == 1;
}

int PcapDriver::ReadPackets(uint32_t handle, uint8_t* buffers, int max_count) {
  Adapter* adapter = Find(handle);
  if (!adapter || !buffers || max_count <= 0) return 0;
  // The lock keeps the opening from being closed under the copy; the watcher
  // takes it only to set the event.
  std::lock_guard<std::mutex> lock(adapter->mutex);
  Watch* watch = adapter->watch.get();
  if (!watch) return 0;
  uint32_t head = watch->head.load(std::memory_order_relaxed);
  uint32_t waiting = watch->tail.load() - head;
  int count = waiting < static_cast<uint32_t>(max_count) ? static_cast<int>(waiting) : max_count;
  for (int i = 0; i < count; ++i) {
    const uint8_t* slot = watch->Slot(head + static_cast<uint32_t>(i));
    uint32_t captured = GetReceiveHeader(slot).captured_bytes;
    std::memcpy(buffers + static_cast<size_t>(i) * kReceiveBufferBytes, slot,
                kReceiveHeaderBytes + captured);
  }
  if (count > 0) watch->head.store(head + static_cast<uint32_t>(count));
  return count;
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
  return ApplyPromiscuity(*adapter);
}

bool PcapDriver::ReleaseAdapter(uint32_t handle) {
  Adapter* adapter = Find(handle);
  if (!adapter) return false;
  {
    std::lock_guard<std::mutex> lock(adapter->mutex);
    adapter->event = nullptr;
  }
  CloseCapture(*adapter);
  adapter->mode.store(kCaptureModeStop);
  return true;
}

bool PcapDriver::SetPacketEvent(uint32_t handle, platform::Event* event) {
  Adapter* adapter = Find(handle);
  if (!adapter) return false;
  if (!event) {
    {
      std::lock_guard<std::mutex> lock(adapter->mutex);
      adapter->event = nullptr;
    }
    CloseCapture(*adapter);
    return true;
  }
  // The device is opened here, so that an adapter that cannot be captured on
  // fails the start of its capture.
  if (!adapter->watch && !OpenCapture(*adapter)) return false;
  std::lock_guard<std::mutex> lock(adapter->mutex);
  adapter->event = event;
  if (adapter->watch->tail.load() != adapter->watch->head.load()) event->Set();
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
