// The Alert record: which Filters an alert watches, its condition and the
// Notification it starts (its configuration), and the state of its evaluation
// (its run-time part). Stored one per "alt" file as the exact little-endian byte
// image of the record, run-time part included.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/record_identity.h"

namespace alerts {

inline constexpr int kAlertRecordBytes = 33608;
// Bytes from here to the end are the run-time state.
inline constexpr int kAlertRuntimeOffset = 4790;
inline constexpr int kAlertNameBytes = 260;
inline constexpr int kMaxWatchedFilters = 16;
inline constexpr int kWatchedFilterBytes = 264;
inline constexpr int kWindowBucketCount = 3600;

enum AlertDirection : int16_t {
  kDirectionDownload = 0,
  kDirectionUpload = 1,
  kDirectionBoth = 2,
};

enum ConditionKind : int16_t {
  kConditionReaches = 0,
  kConditionVolume = 1,
  kConditionEachTime = 2,
};

// The units of the amounts: the amount times 1024 to the power of the unit.
enum AmountUnit : int16_t {
  kAmountBytes = 0,
  kAmountKilobytes = 1,
  kAmountMegabytes = 2,
  kAmountGigabytes = 3,
  kAmountTerabytes = 4,
};

enum ReachScope : int16_t { kScopeTotal = 0, kScopeCurrentPeriod = 1 };

enum ReachPeriod : int16_t {
  kPeriodHour = 0,
  kPeriodDay = 1,
  kPeriodWeek = 2,
  kPeriodMonth = 3,
  kPeriodYear = 4,
};

enum VolumeRelation : int16_t { kFallsBelow = 0, kRisesAbove = 1 };

enum WindowUnit : int16_t {
  kWindowSeconds = 0,
  kWindowMinutes = 1,
  kWindowHours = 2,
  kWindowDays = 3,
};

// A Filter the alert watches, found again by name after every load and apply.
struct WatchedFilter {
  std::string filter_name;
  int32_t filter_index = -1;  // in the live Filter list; -1 while none has the name
  bool operator==(const WatchedFilter&) const = default;
};

// Defaults are those of an alert made with "Add..." (the name aside).
struct AlertConfig {
  std::string name;
  bool enabled = true;
  int32_t watched_count = 0;  // used entries of watched, 0 to 16
  std::array<WatchedFilter, kMaxWatchedFilters> watched{};
  int16_t direction = kDirectionDownload;
  int16_t condition_kind = kConditionReaches;
  float reach_amount = 1.0f;
  int16_t reach_unit = kAmountGigabytes;
  int16_t reach_scope = kScopeCurrentPeriod;
  int16_t reach_period = kPeriodMonth;
  int16_t volume_relation = kFallsBelow;
  float volume_amount = 1.0f;
  int16_t volume_unit = kAmountKilobytes;
  int16_t window_length = 1;  // 1 to 59
  int16_t window_unit = kWindowMinutes;
  float each_amount = 1.0f;
  int16_t each_unit = kAmountKilobytes;
  std::string notification_name;
  uint64_t threshold = uint64_t{1} << 30;  // bytes, from the current kind's amount and unit
  bool reset_requested = false;            // clear the run-time state at the next apply
  bool operator==(const AlertConfig&) const = default;
};

struct AlertRuntime {
  uint64_t fire_state = 0;
  uint64_t previous_volume = 0;  // 0: none seen yet
  std::array<uint64_t, kWindowBucketCount> window_buckets{};
  uint16_t current_bucket = 0;
  bool operator==(const AlertRuntime&) const = default;
};

// A default-constructed Alert is the new-alert template.
struct Alert {
  AlertConfig config;
  AlertRuntime runtime;
  // In memory only: the live alert an edited copy came from (not its contents,
  // so equality leaves it out).
  uint64_t identity = base::NewRecordIdentity();
  bool operator==(const Alert& other) const {
    return config == other.config && runtime == other.runtime;
  }
};

// image holds kAlertRecordBytes. Texts longer than their field are cut to its
// width less one; decoding brings the watched count into 0 to 16.
void EncodeAlert(const Alert& alert, uint8_t* image);
void DecodeAlert(const uint8_t* image, Alert& alert);

// floor(1024^unit * amount) of the current condition kind's amount and unit, in
// extended precision. A unit outside 0 to 4 counts as the nearest one; a result
// of 2^63 or more gives 2^63, a negative or undefined one 0.
uint64_t ComputeAlertThreshold(const AlertConfig& config);

// Clears the run-time state when force is set or the alert is not a "reaches"
// one (a reached threshold survives a restart); a "falls below" volume alert then
// starts with FireState 1, so an empty window does not fire it. Clears
// ResetRequested.
void ResetAlertState(Alert& alert, bool force);

// Reads an alert file's contents: false when they are shorter than the record;
// otherwise the record from the first bytes, with the load rule applied (the same
// as ResetAlertState without force).
bool LoadAlertRecord(const uint8_t* data, size_t bytes, Alert& alert);

}  // namespace alerts
