/*
 * Holds the program's settings in one static object and moves them to and from the settings store
 * as a single byte image of fixed layout. EncodeOptions and DecodeOptions walk the same offset
 * table in opposite directions, so a field changed in one has to change in the other. LoadOptions
 * encodes, reads and decodes, while SaveOptions encodes and writes under the same key. Moving an
 * offset changes the meaning of records that are already stored.
 */
#include "core/options_record.h"

#include "framework/byte_codec.h"
#include "framework/settings_store.h"

namespace core {
namespace {

using namespace framework;

// Field offsets of the byte image.
constexpr int kStartWithWindows = 0;
constexpr int kResolveIpToHost = 1;
constexpr int kShowTrayIcon = 2;
constexpr int kDoubleClickAction = 3;
constexpr int kGraphTrayIconCount = 5;
// The next field starts at 71, which leaves 64 bytes here: 32 entries of two bytes. More entries
// would run into the mode that follows.
constexpr int kGraphTrayIcons = 7;
constexpr int kGraphTrayIconMode = 71;
constexpr int kMonitoredCount = 73;
constexpr int kMonitoredIds = 74;
// Follows from the ids: 74 + 16 * 4 = 138. Sixteen one-byte modes then end at 154, where the
// address begins.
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
constexpr int kReserved = 431;

}  // namespace

// The fields adjoin without gaps or alignment, for example a 16-bit value at offset 3, so numbers
// go through the byte helpers and not through a struct copy.
void EncodeOptions(const Options& o, uint8_t* image) {
  PutU8(image + kStartWithWindows, o.start_with_windows);
  PutU8(image + kResolveIpToHost, o.resolve_ip_to_host);
  PutU8(image + kShowTrayIcon, o.show_tray_icon);
  PutU16(image + kDoubleClickAction, o.double_click_action);
  PutU16(image + kGraphTrayIconCount, o.graph_tray_icon_count);
  for (int i = 0; i < kMaxGraphTrayIcons; ++i)
    PutU16(image + kGraphTrayIcons + 2 * i, o.graph_tray_icons[i]);
  PutU16(image + kGraphTrayIconMode, o.graph_tray_icon_mode);
  PutU8(image + kMonitoredCount, o.monitored_count);
  for (int i = 0; i < kMaxMonitoredInterfaces; ++i) {
    PutU32(image + kMonitoredIds + 4 * i, o.monitored_ids[i]);
    PutU8(image + kMonitoredModes + i, o.monitored_modes[i]);
  }
  for (int i = 0; i < 4; ++i) {
    image[kLocalNetworkAddress + i] = o.local_network_address[i];
    image[kLocalNetworkMask + i] = o.local_network_mask[i];
    image[kReserved + i] = o.reserved[i];
  }
  PutU8(image + kDetailsInWindow, o.details_in_window);
  PutU8(image + kDetailsToFile, o.details_to_file);
  PutText(image + kDetailsLogFile, kDetailsLogPathBytes, o.details_log_file);
  PutU8(image + kDetailsRecording, o.details_recording);
  PutU16(image + kLastPage, o.last_page);
  PutU16(image + kStatisticsUnit, o.statistics_unit);
  PutU16(image + kStopwatchUnit, o.stopwatch_unit);
}

// Flags are compared with 0, so any nonzero byte reads as true. The reserved bytes are carried
// over too, so a load followed by a save keeps them.
Options DecodeOptions(const uint8_t* image) {
  Options o;
  o.start_with_windows = GetU8(image + kStartWithWindows) != 0;
  o.resolve_ip_to_host = GetU8(image + kResolveIpToHost) != 0;
  o.show_tray_icon = GetU8(image + kShowTrayIcon) != 0;
  o.double_click_action = GetU16(image + kDoubleClickAction);
  o.graph_tray_icon_count = GetU16(image + kGraphTrayIconCount);
  for (int i = 0; i < kMaxGraphTrayIcons; ++i)
    o.graph_tray_icons[i] = GetU16(image + kGraphTrayIcons + 2 * i);
  o.graph_tray_icon_mode = GetU16(image + kGraphTrayIconMode);
  o.monitored_count = GetU8(image + kMonitoredCount);
  for (int i = 0; i < kMaxMonitoredInterfaces; ++i) {
    o.monitored_ids[i] = GetU32(image + kMonitoredIds + 4 * i);
    o.monitored_modes[i] = GetU8(image + kMonitoredModes + i);
  }
  for (int i = 0; i < 4; ++i) {
    o.local_network_address[i] = image[kLocalNetworkAddress + i];
    o.local_network_mask[i] = image[kLocalNetworkMask + i];
    o.reserved[i] = image[kReserved + i];
  }
  o.details_in_window = GetU8(image + kDetailsInWindow) != 0;
  o.details_to_file = GetU8(image + kDetailsToFile) != 0;
  o.details_log_file = GetText(image + kDetailsLogFile, kDetailsLogPathBytes);
  o.details_recording = GetU8(image + kDetailsRecording) != 0;
  o.last_page = GetU16(image + kLastPage);
  o.statistics_unit = GetU16(image + kStatisticsUnit);
  o.stopwatch_unit = GetU16(image + kStopwatchUnit);
  return o;
}

// The current options are encoded into the image first, so bytes that the read leaves untouched
// decode to the values they had before. A result of false means that nothing was read.
bool LoadOptions(Options& options) {
  uint8_t image[kOptionsRecordBytes];
  EncodeOptions(options, image);
  int64_t got = Settings().Read("Options", -1, image, kOptionsRecordBytes);
  options = DecodeOptions(image);
  return got > 0;
}

void SaveOptions(const Options& options) {
  uint8_t image[kOptionsRecordBytes];
  EncodeOptions(options, image);
  Settings().Write("Options", -1, image, kOptionsRecordBytes);
}

// Returns the same object on each call, created on the first one, so changes made through the
// reference are what a later save writes.
Options& ProgramOptions() {
  static Options options;
  return options;
}

}  // namespace core
