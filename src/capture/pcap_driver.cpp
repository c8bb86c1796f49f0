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

constexpr int kErrorBufferBytes = 512;  // the library writes at most 256
// Room for the widest link header we turn into Ethernet, plus a full frame.
constexpr int kSnapshotBytes = kMaxFrameBytes + 16;
constexpr int kRingSlots = 256;
// Packets taken from the library in one go before the watcher sets the event.
constexpr int kWatchBatch = 64;
// How often an idle watcher looks for packets, and the device list for changes.
constexpr int32_t kWatchPollMs = 5;
constexpr int32_t kChangePollMs = 3000;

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

  const std::shared_ptr<Library> library;
  PcapHandle* const pcap;
  const int link_type;
  std::atomic<bool> watching{true};
  platform::Event stop{true};
  // Under the adapter's mutex. The watcher writes the slot past the last waiting
  // one outside the lock; only the count under the lock makes it visible.
  const std::unique_ptr<uint8_t[]> ring;
  int head = 0;
  int waiting = 0;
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

// Takes packets off the library without blocking, for as long as w is the
// adapter's current opening.
void RunWatcher(PcapDriver::Adapter& a, PcapDriver::Watch& w) {
  while (w.watching.load()) {
    int taken = 0;
    int stored = 0;
    bool failed = false;
    for (; taken < kWatchBatch; ++taken) {
      uint8_t* slot;
      {
        std::lock_guard<std::mutex> lock(a.mutex);
        if (a.watch.get() != &w) return;     // closed meanwhile
        if (w.waiting == kRingSlots) break;  // nap until the reader catches up
        slot = w.ring.get() + ((w.head + w.waiting) % kRingSlots) * kReceiveBufferBytes;
      }
      PcapPacketHeader* header = nullptr;
      const uint8_t* data = nullptr;
      int result = w.library->next_ex(w.pcap, &header, &data);
      if (result == 0) break;
      if (result < 0) {
        failed = true;
        break;
      }
      // Stopped adapters take packets off the library and drop them.
      if (a.mode.load() == kCaptureModeStop) continue;
      if (!StoreFrame(w.link_type, data, header->captured_bytes, header->original_bytes,
                      static_cast<uint32_t>(header->time.seconds),
                      static_cast<uint32_t>(header->time.microseconds), slot))
        continue;
      std::lock_guard<std::mutex> lock(a.mutex);
      if (a.watch.get() != &w) return;
      ++w.waiting;
      ++stored;
    }
    if (stored > 0) {
      std::lock_guard<std::mutex> lock(a.mutex);
      if (a.watch.get() != &w) return;
      if (a.event) a.event->Set();
    }
    if (failed) break;                   // the device went away
    if (taken == kWatchBatch) continue;  // more may be waiting
    w.stop.Wait(kWatchPollMs);
  }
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
  PcapHandle* pcap =
      library_->open_live(adapter.device.c_str(), kSnapshotBytes, promiscuous ? 1 : 0, 1, error);
  std::string failure;
  if (!pcap) {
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
  Adapter* adapter = Find(request.adapter);
  if (!adapter || !request.buffer) return false;
  std::lock_guard<std::mutex> lock(adapter->mutex);
  Watch* watch = adapter->watch.get();
  if (!watch || watch->waiting == 0) return false;
  const uint8_t* slot = watch->ring.get() + watch->head * kReceiveBufferBytes;
  uint32_t captured = GetReceiveHeader(slot).captured_bytes;
  std::memcpy(request.buffer, slot, kReceiveHeaderBytes + captured);
  watch->head = (watch->head + 1) % kRingSlots;
  --watch->waiting;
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
  if (adapter->watch->waiting > 0) event->Set();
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
