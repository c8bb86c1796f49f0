// The program's figures in the Prometheus text exposition format, version 0.0.4:
// a HELP and a TYPE line before each family, label values escaped, UTF-8 text,
// lines ending with a line feed. Nothing that names an address or a host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace metrics {

inline constexpr const char* kExpositionContentType = "text/plain; version=0.0.4; charset=utf-8";

struct FilterFigures {
  std::string name;  // UTF-8
  uint64_t upload = 0;
  uint64_t download = 0;
  bool enabled = false;
  bool active = false;
};

struct InterfaceFigures {
  std::string name;  // UTF-8: the adapter's readable title, else its driver name
  uint64_t packets = 0;
  uint64_t dropped_packets = 0;
  bool all_traffic = false;
};

struct AlertFigures {
  std::string name;  // UTF-8
  uint64_t fired = 0;
};

// What one scrape reports; the user-interface thread fills it once a second.
struct MetricsSnapshot {
  std::string version;
  int64_t start_time_seconds = 0;  // Unix time of the program's start
  std::vector<FilterFigures> filters;
  std::vector<InterfaceFigures> interfaces;  // the monitored ones
  std::vector<AlertFigures> alerts;
};

// A label value as the format wants it: backslash, double quote and line feed
// escaped, and every byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string EscapeLabelValue(const std::string& value);

// The whole exposition of snapshot.
std::string FormatMetrics(const MetricsSnapshot& snapshot);

}  // namespace metrics
