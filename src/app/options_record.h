// The program-wide settings, kept as the settings file "Options.dcf".
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "capture/capture_thread.h"

namespace app {

inline constexpr int kOptionsRecordBytes = 435;
inline constexpr int kMaxMonitoredInterfaces = 16;
inline constexpr int kMaxGraphTrayIcons = 32;
inline constexpr int kDetailsLogPathBytes = 260;

enum InterfaceMode : uint8_t { kOnlyLocalTraffic = 0, kAllTraffic = 1 };

struct Options {
  bool start_with_windows = false;
  bool resolve_ip_to_host = true;
  bool show_tray_icon = true;
  uint16_t double_click_action = 0;  // 0 "Open Main Dialog", 1 "Show/Hide Graphs"
  uint16_t graph_tray_icon_count = 0;
  std::array<uint16_t, kMaxGraphTrayIcons> graph_tray_icons{};
  uint16_t graph_tray_icon_mode = 0;  // 0 "Real-time", 1 "Complete"
  uint8_t monitored_count = 0;
  std::array<uint32_t, kMaxMonitoredInterfaces> monitored_ids{};  // CRC-32 of names
  std::array<uint8_t, kMaxMonitoredInterfaces> monitored_modes{};
  std::array<uint8_t, 4> local_network_address{0, 0, 0, 0};  // packet order
  std::array<uint8_t, 4> local_network_mask{255, 255, 255, 255};
  bool details_in_window = true;
  bool details_to_file = false;
  std::string details_log_file;
  bool details_recording = false;
  uint16_t last_page = 0;
  uint16_t statistics_unit = 0;
  uint16_t stopwatch_unit = 0;
  std::array<uint8_t, 4> reserved{};

  bool operator==(const Options&) const = default;
};

// Byte image of the record, 435 bytes, little-endian and packed.
void EncodeOptions(const Options& options, uint8_t* image);
Options DecodeOptions(const uint8_t* image);

// Reads "Options.dcf" over the defaults; returns whether it existed (at least one
// byte read). A short file keeps the defaults of the fields it does not reach.
bool LoadOptions(Options& options);
bool SaveOptions(const Options& options);

// The program's one Options record.
Options& ProgramOptions();

// The interfaces to capture on, as the Options name them.
capture::MonitoredInterfaces MonitoredFromOptions(const Options& options);

}  // namespace app
