// The metrics endpoint as the program runs it: its settings file, the server, and
// the figures the tick publishes for it once a second.
#pragma once

#include <string>

#include "metrics/metrics_settings.h"
#include "metrics/metrics_text.h"

namespace app {

// The settings as loaded from, and last saved to, "Metrics.dcf".
metrics::MetricsSettings& MetricsSettings();
void LoadMetricsSettings();
// False when the file could not be written whole.
bool SaveMetricsSettings();

// Starts serving when the settings say so (after the main window, before the
// message loop). A port that cannot be bound is named in a debug line.
void StartMetricsEndpoint();
// Ends the server; at Quit before capture stops.
void StopMetricsEndpoint();
// New settings from the Options page: saved, and the server restarted on them.
void ApplyMetricsSettings(const metrics::MetricsSettings& settings);

// The tick: the live Filters, the monitored interfaces and the alerts' firings
// copied for the server. Does nothing while the endpoint is off.
void PublishMetrics();
// The alert named name has fired once more.
void CountAlertFiring(const std::string& name);

// The figures as the server formats them (for tests and the benchmark's twin).
metrics::MetricsSnapshot CollectMetrics();

}  // namespace app
