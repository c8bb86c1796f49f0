#include "app/metrics_endpoint.h"

#include <windows.h>

#include <map>
#include <memory>
#include <mutex>

#include "alerts/alert_list.h"
#include "app/main_window.h"
#include "base/text_compare.h"
#include "capture/interface_list.h"
#include "filters/filter_matching.h"
#include "framework/settings_store.h"
#include "metrics/metrics_server.h"
#include "platform/platform.h"
#include "statistics/statistics_file.h"

namespace app {
namespace {

metrics::MetricsServer g_server;
int64_t g_start_time = platform::CalendarSeconds();
// Firings by alert name, since the start; user-interface thread only.
std::map<std::string, uint64_t> g_firings;

// The last published figures: the tick replaces the pointer, the server's threads
// copy it. The lock is held only for that copy.
std::mutex g_published_lock;
std::shared_ptr<const metrics::MetricsSnapshot> g_published;

std::string PublishedText() {
  std::shared_ptr<const metrics::MetricsSnapshot> snapshot;
  {
    std::lock_guard<std::mutex> hold(g_published_lock);
    snapshot = g_published;
  }
  return snapshot ? metrics::FormatMetrics(*snapshot) : metrics::FormatMetrics({});
}

bool NameTaken(const std::vector<metrics::InterfaceFigures>& list, const std::string& name) {
  for (const metrics::InterfaceFigures& entry : list)
    if (entry.name == name) return true;
  return false;
}

std::string VersionNumber() {
  std::string text = kVersionText;
  const size_t blank = text.rfind(' ');
  return blank == std::string::npos ? text : text.substr(blank + 1);
}

}  // namespace

metrics::MetricsSettings& MetricsSettings() {
  static metrics::MetricsSettings settings;
  return settings;
}

void LoadMetricsSettings() {
  uint8_t image[metrics::kMetricsSettingsBytes] = {};
  const int64_t bytes = framework::Settings().Read(metrics::kMetricsSettingsStem, -1, image,
                                                   metrics::kMetricsSettingsBytes);
  MetricsSettings() = metrics::DecodeMetricsSettings(image, static_cast<int>(bytes));
}

bool SaveMetricsSettings() {
  uint8_t image[metrics::kMetricsSettingsBytes];
  metrics::EncodeMetricsSettings(MetricsSettings(), image);
  return framework::Settings().Write(metrics::kMetricsSettingsStem, -1, image,
                                     metrics::kMetricsSettingsBytes);
}

namespace {

// The figures of now, for the server's threads to format.
void Publish() {
  auto snapshot = std::make_shared<const metrics::MetricsSnapshot>(CollectMetrics());
  std::lock_guard<std::mutex> hold(g_published_lock);
  g_published = std::move(snapshot);
}

}  // namespace

void StartMetricsEndpoint() {
  const metrics::MetricsSettings& settings = MetricsSettings();
  // The clear token lives only as long as the server that checks it.
  std::string token;
  const metrics::ServeMode mode = metrics::ServeModeOf(settings, token);
  if (mode == metrics::ServeMode::kOff) return;
  if (mode == metrics::ServeMode::kNetworkWithoutToken) {
    platform::DebugOutput(
        "Flowtab: the metrics endpoint is not served: its access token cannot be read here "
        "(made by another user, or damaged); make a new one on the Options page");
    return;
  }
  const bool network = mode == metrics::ServeMode::kNetwork;
  Publish();
  if (!g_server.Start(network ? metrics::kAnyAddress : metrics::kLoopbackAddress, settings.port,
                      token, PublishedText))
    platform::DebugOutput("Flowtab: the metrics endpoint cannot listen on port " +
                          std::to_string(settings.port));
}

void StopMetricsEndpoint() {
  g_server.Stop();
}

void ApplyMetricsSettings(const metrics::MetricsSettings& settings) {
  if (settings == MetricsSettings()) return;
  MetricsSettings() = settings;
  SaveMetricsSettings();
  StopMetricsEndpoint();
  StartMetricsEndpoint();
}

void CountAlertFiring(const std::string& name) {
  ++g_firings[name];
}

metrics::MetricsSnapshot CollectMetrics() {
  metrics::MetricsSnapshot snapshot;
  snapshot.version = VersionNumber();
  snapshot.start_time_seconds = g_start_time;

  const base::GrowableArray<filters::Filter>& live = filters::LiveFilters();
  std::vector<bool> active(static_cast<size_t>(live.Count()), false);
  for (int index : filters::ActiveFilterIndexes())
    if (index >= 0 && index < live.Count()) active[static_cast<size_t>(index)] = true;
  snapshot.filters.reserve(static_cast<size_t>(live.Count()));
  for (int i = 0; i < live.Count(); ++i) {
    const filters::Filter& filter = live[i];
    const base::TrafficCounter hour = filter.HourCounter();
    const base::TrafficCounter& total = filter.period_totals[statistics::kTotalSlot];
    snapshot.filters.push_back({platform::AnsiToUtf8(filter.config.name),
                                total.upload + hour.upload, total.download + hour.download,
                                filter.config.enabled != 0, active[static_cast<size_t>(i)]});
  }

  capture::InterfaceList& interfaces = capture::Interfaces();
  for (int i = 0; i < interfaces.Count(); ++i) {
    const capture::Interface& entry = interfaces[i];
    if (!entry.IsCapturing()) continue;
    metrics::InterfaceFigures figures;
    // Two adapters may share a title; each series needs a name of its own.
    const std::string base_name = platform::AnsiToUtf8(entry.title[0] ? entry.title : entry.name);
    figures.name = base_name;
    for (int n = 2; NameTaken(snapshot.interfaces, figures.name); ++n)
      figures.name = base_name + " #" + std::to_string(n);
    figures.packets = entry.capture->packets_read.load(std::memory_order_relaxed);
    uint64_t dropped = entry.dropped_packets;
    if (entry.driver) entry.driver->QueryDroppedPackets(entry.adapter_handle, dropped);
    figures.dropped_packets = dropped;
    figures.all_traffic = entry.all_traffic;
    snapshot.interfaces.push_back(std::move(figures));
  }

  for (const alerts::Alert& alert : alerts::AlertList()) {
    const auto fired = g_firings.find(alert.config.name);
    snapshot.alerts.push_back(
        {platform::AnsiToUtf8(alert.config.name), fired == g_firings.end() ? 0 : fired->second});
  }
  return snapshot;
}

void PublishMetrics() {
  if (g_server.IsRunning()) Publish();
}

}  // namespace app
