/*
 * Turns an Options record into a packed byte image and back, and moves that image to and from the
 * settings store. Encoder and decoder index the image by the same offsets, so a field added to one
 * must be added to the other. Loading encodes, reads and then decodes, so the record's present
 * values lie beneath whatever the store delivers; saving encodes and writes. ProgramOptions hands
 * out the shared record, and MonitoredFromOptions derives the capture list from a record.
 */
#include "app/options_record.h"

#include "base/byte_codec.h"
#include "framework/settings_store.h"

namespace app {
namespace {

using namespace base;

// Field offsets of the byte image.
constexpr int kStartWithWindows = 0;
constexpr int kResolveIpToHost = 1;
constexpr int kShowTrayIcon = 2;
constexpr int kDoubleClickAction = 3;
constexpr int kGraphTrayIconCount = 5;
constexpr int kGraphTrayIcons = 7;
// Each offset is the previous one plus that field's size, without padding: 32 icons of 2 bytes
// starting at 7 end here, at 7 + 64 = 71.
constexpr int kGraphTrayIconMode = 71;
constexpr int kMonitoredCount = 73;
constexpr int kMonitoredIds = 74;
constexpr int kMonitoredModes = 138;
constexpr int kLocalNetworkAddress = 154;
constexpr int kLocalNetworkMask = 158;
constexpr int kDetailsInWindow = 162;
constexpr int kDetailsToFile = 163;
constexpr int kDetailsLogFile = 164;
constexpr int kDetailsRecording = 424;
constexpr int kLastPage = 425;
constexpr int kStatisticsUnit = 427;
constexpr int kStopwatchUnit = 429;
// The last 4 bytes, 431 to 434, complete the 435 of kOptionsRecordBytes; a field added behind them
// must raise that size too, or encoding runs past the buffers.
constexpr int kReserved = 431;

}  // namespace

// Writes every field, array slots beyond the counts included, because SaveOptions passes an
// uninitialised buffer and a skipped field would put stray stack bytes in the file.
void EncodeOptions(const Options& o, uint8_t* image) {
  base::PutU8(image + kStartWithWindows, o.start_with_windows);
  base::PutU8(image + kResolveIpToHost, o.resolve_ip_to_host);
  base::PutU8(image + kShowTrayIcon, o.show_tray_icon);
  base::PutU16(image + kDoubleClickAction, o.double_click_action);
  base::PutU16(image + kGraphTrayIconCount, o.graph_tray_icon_count);
  for (int i = 0; i < kMaxGraphTrayIcons; ++i)
    base::PutU16(image + kGraphTrayIcons + 2 * i, o.graph_tray_icons[i]);
  base::PutU16(image + kGraphTrayIconMode, o.graph_tray_icon_mode);
  base::PutU8(image + kMonitoredCount, o.monitored_count);
  for (int i = 0; i < kMaxMonitoredInterfaces; ++i) {
    base::PutU32(image + kMonitoredIds + 4 * i, o.monitored_ids[i]);
    base::PutU8(image + kMonitoredModes + i, o.monitored_modes[i]);
  }
  // Copied byte by byte, so address and mask stay in packet order; the reserved bytes are carried
  // along so that a load and save preserves them.
  for (int i = 0; i < 4; ++i) {
    image[kLocalNetworkAddress + i] = o.local_network_address[i];
    image[kLocalNetworkMask + i] = o.local_network_mask[i];
    image[kReserved + i] = o.reserved[i];
  }
  base::PutU8(image + kDetailsInWindow, o.details_in_window);
  base::PutU8(image + kDetailsToFile, o.details_to_file);
  base::PutText(image + kDetailsLogFile, kDetailsLogPathBytes, o.details_log_file);
  base::PutU8(image + kDetailsRecording, o.details_recording);
  base::PutU16(image + kLastPage, o.last_page);
  base::PutU16(image + kStatisticsUnit, o.statistics_unit);
  base::PutU16(image + kStopwatchUnit, o.stopwatch_unit);
}

// Counts come back as stored, not limited to their array sizes, so whoever loops over them must
// bound them. A flag byte other than 0 reads as true and is encoded again as 1.
Options DecodeOptions(const uint8_t* image) {
  Options o;
  o.start_with_windows = base::GetU8(image + kStartWithWindows) != 0;
  o.resolve_ip_to_host = base::GetU8(image + kResolveIpToHost) != 0;
  o.show_tray_icon = base::GetU8(image + kShowTrayIcon) != 0;
  o.double_click_action = base::GetU16(image + kDoubleClickAction);
  o.graph_tray_icon_count = base::GetU16(image + kGraphTrayIconCount);
  for (int i = 0; i < kMaxGraphTrayIcons; ++i)
    o.graph_tray_icons[i] = base::GetU16(image + kGraphTrayIcons + 2 * i);
  o.graph_tray_icon_mode = base::GetU16(image + kGraphTrayIconMode);
  o.monitored_count = base::GetU8(image + kMonitoredCount);
  for (int i = 0; i < kMaxMonitoredInterfaces; ++i) {
    o.monitored_ids[i] = base::GetU32(image + kMonitoredIds + 4 * i);
    o.monitored_modes[i] = base::GetU8(image + kMonitoredModes + i);
  }
  for (int i = 0; i < 4; ++i) {
    o.local_network_address[i] = image[kLocalNetworkAddress + i];
    o.local_network_mask[i] = image[kLocalNetworkMask + i];
    o.reserved[i] = image[kReserved + i];
  }
  o.details_in_window = base::GetU8(image + kDetailsInWindow) != 0;
  o.details_to_file = base::GetU8(image + kDetailsToFile) != 0;
  o.details_log_file = base::GetText(image + kDetailsLogFile, kDetailsLogPathBytes);
  o.details_recording = base::GetU8(image + kDetailsRecording) != 0;
  o.last_page = base::GetU16(image + kLastPage);
  o.statistics_unit = base::GetU16(image + kStatisticsUnit);
  o.stopwatch_unit = base::GetU16(image + kStopwatchUnit);
  return o;
}

bool LoadOptions(Options& options) {
  uint8_t image[kOptionsRecordBytes];
  // Fills the image before the read, so bytes the file does not reach decode to the values the
  // caller passed in.
  EncodeOptions(options, image);
  int64_t got = framework::Settings().Read("Options", -1, image, kOptionsRecordBytes);
  options = DecodeOptions(image);
  return got > 0;
}

bool SaveOptions(const Options& options) {
  uint8_t image[kOptionsRecordBytes];
  EncodeOptions(options, image);
  return framework::Settings().Write("Options", -1, image, kOptionsRecordBytes);
}

// Built with the defaults on the first call; stored settings appear in it only once LoadOptions
// has been run on it.
Options& ProgramOptions() {
  static Options options;
  return options;
}

capture::MonitoredInterfaces MonitoredFromOptions(const Options& options) {
  capture::MonitoredInterfaces monitored;
  // The stored count is a byte and can reach 255, while the arrays hold 16 entries: a count of 200
  // becomes 16, a count of 3 stays 3.
  monitored.count = options.monitored_count < kMaxMonitoredInterfaces ? options.monitored_count
                                                                      : kMaxMonitoredInterfaces;
  for (int i = 0; i < monitored.count; ++i) {
    monitored.ids[i] = options.monitored_ids[i];
    monitored.modes[i] = options.monitored_modes[i];
  }
  return monitored;
}

}  // namespace app
