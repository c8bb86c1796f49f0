#include "capture/interface_list.h"

#include <cstring>

#include "base/byte_codec.h"
#include "base/thread_wait.h"
#include "capture/capture_thread.h"
#ifdef _WIN32
#include "capture/adapter_info.h"
#include "capture/interface_titles.h"
#endif

namespace capture {
namespace {

constexpr uint32_t kNotificationStopMs = 1000;

// What the notification thread shares with the thread that stops it. Held by both,
// so a thread that had to be abandoned never touches freed state.
struct NotificationSignal {
  platform::Event event{true};
  std::atomic<bool> running{false};
};

InterfaceList g_interfaces;
std::shared_ptr<NetworkDriver> g_session;

std::string& ReplayErrorText() {
  static std::string text;
  return text;
}
std::shared_ptr<NotificationSignal> g_notification;
platform::Thread g_notification_thread;
std::atomic<void (*)()> g_adapter_change_callback{nullptr};
std::atomic<void (*)()> g_local_address_refresh{nullptr};
#ifdef _WIN32
AdapterInfoSource g_adapter_info;
#endif

void StartNotification() {
  auto signal = std::make_shared<NotificationSignal>();
  if (!signal->event.IsValid() || !g_session->SetAdapterChangeEvent(&signal->event)) {
    g_session->SetAdapterChangeEvent(nullptr);
    return;
  }
  signal->running.store(true);
  bool started = g_notification_thread.Start([signal] {
    while (signal->running.load()) {
      if (!signal->event.Wait(-1)) return;
      signal->event.Reset();
      if (!signal->running.load()) return;
      if (auto callback = g_adapter_change_callback.load()) callback();
    }
  });
  if (!started) {
    g_session->SetAdapterChangeEvent(nullptr);
    return;
  }
  g_notification = std::move(signal);
}

void StopNotification() {
  if (!g_notification) return;
  g_notification->running.store(false);
  g_notification->event.Set();
  base::WaitForThread(g_notification_thread, kNotificationStopMs);
  g_session->SetAdapterChangeEvent(nullptr);
  g_notification.reset();
}

void FindTitles(InterfaceList& list) {
#ifdef _WIN32
  std::vector<AdapterDescription> descriptions;
  if (g_adapter_info.IsOpen()) g_adapter_info.Read(descriptions);
  AssignTitlesByAddress(list, descriptions);
  if (auto registry = OpenSystemRegistry())
    AssignTitlesFromRegistry(list, SystemOperatingSystemBits(), *registry);
#else
  // Neither the IP helper nor the registry exists here: titles stay empty.
  (void)list;
#endif
}

}  // namespace

InterfaceList& Interfaces() {
  return g_interfaces;
}
NetworkDriver* Session() {
  return g_session.get();
}

void SetAdapterChangeCallback(void (*callback)()) {
  g_adapter_change_callback.store(callback);
}
void SetLocalAddressRefresh(void (*refresh)()) {
  g_local_address_refresh.store(refresh);
}

bool OpenNetworkDriver(const std::string& replay_file, bool paced) {
  CloseNetworkDriver();
  ReplayErrorText().clear();
  return OpenNetworkDriver(CreateNetworkDriver(replay_file, paced, &ReplayErrorText()));
}

const std::string& ReplayError() {
  return ReplayErrorText();
}

bool OpenNetworkDriver(std::shared_ptr<NetworkDriver> driver) {
  CloseNetworkDriver();
  if (!driver) return false;
  g_session = std::move(driver);
#ifdef _WIN32
  g_adapter_info.Open();
#endif
  // Without it the program runs, only without adapter-change notices.
  StartNotification();
  return true;
}

void CloseNetworkDriver() {
  if (!g_session) return;
  // Entries name the session's adapters and use it to capture.
  FreeInterfaces();
  StopNotification();
  g_session.reset();
#ifdef _WIN32
  g_adapter_info.Close();
#endif
}

int AppendInterfaces(const std::shared_ptr<NetworkDriver>& driver, InterfaceList& list) {
  AdapterList adapters = {};
  if (!driver || !driver->ListAdapters(adapters)) return -1;
  int count = GetAdapterCount(adapters);
  for (int i = 0; i < count && list.Count() < kMaxInterfaces; ++i) {
    AdapterEntry adapter = GetAdapterEntry(adapters, i);
    Interface entry;
    base::PutText(reinterpret_cast<uint8_t*>(entry.name), kInterfaceNameBytes, adapter.name);
    entry.adapter_handle = adapter.handle;
    std::memcpy(entry.mac_address, adapter.address, kMacAddressBytes);
    entry.medium = adapter.medium;
    entry.driver = driver;
    entry.capture = std::make_shared<CaptureState>();
    if (list.Append(entry) < 0) break;
  }
  return 0;
}

int EnumerateInterfaces() {
  FreeInterfaces();
  if (!g_session || AppendInterfaces(g_session, g_interfaces) != 0) return -1;
  FindTitles(g_interfaces);
  if (auto refresh = g_local_address_refresh.load()) refresh();
  return 0;
}

int ReportDroppedPackets() {
  int losing = 0;
  for (int i = 0; i < g_interfaces.Count(); ++i) {
    Interface& entry = g_interfaces[i];
    uint64_t dropped = 0;
    if (!entry.driver || !entry.driver->QueryDroppedPackets(entry.adapter_handle, dropped))
      continue;
    entry.dropped_packets = dropped;
    if (dropped == 0) continue;
    ++losing;
    platform::DebugOutput(std::string("capture: ") + (entry.title[0] ? entry.title : entry.name) +
                          ": " + std::to_string(dropped) +
                          " packets dropped by the capture library");
  }
  return losing;
}

void FreeInterfaces() {
  // A running capture thread uses its entry's event and buffer.
  for (int i = 0; i < g_interfaces.Count(); ++i)
    if (g_interfaces[i].IsCapturing()) StopCapture(i);
  g_interfaces.Clear();
}

}  // namespace capture
