// Prints an exposition with awkward names for the format's own checker
// (promtool check metrics) to read.
#include <cstdio>
#include <string>

#include "metrics/metrics_text.h"

int main(int argc, char** argv) {
  metrics::MetricsSnapshot snapshot;
  snapshot.version = "1.8.0";
  snapshot.start_time_seconds = 1767225600;
  const std::string names[] = {"LAN", "a\"b\\c", "line\nbreak", "caf\xE9", "{}=,# ", ""};
  for (const std::string& name : names)
    snapshot.filters.push_back({name, 18446744073709551615ull, 0, true, name.empty()});
  // Optionally many more, as the benchmark's scrape has.
  const int extra = argc > 1 ? std::stoi(argv[1]) : 0;
  for (int i = 0; i < extra; ++i)
    snapshot.filters.push_back({"Filter " + std::to_string(i), 1u << 20, 1u << 30, true, true});
  snapshot.interfaces.push_back({"\\Device\\NPF_{12AB}", 5, 0, false});
  snapshot.interfaces.push_back({"eth0 \"uplink\"", 9, 2, true});
  snapshot.alerts.push_back({"Quota \\ month", 2});
  const std::string text = metrics::FormatMetrics(snapshot);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
