/*
 * Converts alerts to and from a fixed-size byte image and derives values from them. EncodeAlert
 * and DecodeAlert go through the same offset table field by field, so the image does not depend on
 * how the compiler lays out the structs. LoadAlertRecord takes file contents: it checks the size,
 * decodes, then lets ResetAlertState decide whether the stored run-time part is kept.
 * ComputeAlertThreshold stands apart and turns the current condition's amount and unit into bytes.
 */
#include "alerts/alert_record.h"

#include <cstring>

#include "base/byte_codec.h"

namespace alerts {
namespace {

using namespace base;

// Offsets of the fields in the record image.
constexpr size_t kName = 0;
// The fields are packed without padding, so some lie unaligned, such as the 32-bit count at 261.
// Access therefore goes through the byte helpers, not through pointer casts.
constexpr size_t kEnabled = 260;
constexpr size_t kWatchedCount = 261;
constexpr size_t kWatched = 265;
constexpr size_t kDirection = 4489;
constexpr size_t kConditionKind = 4491;
constexpr size_t kReachAmount = 4493;
constexpr size_t kReachUnit = 4497;
constexpr size_t kReachScope = 4499;
constexpr size_t kReachPeriod = 4501;
constexpr size_t kVolumeRelation = 4503;
constexpr size_t kVolumeAmount = 4505;
constexpr size_t kVolumeUnit = 4509;
constexpr size_t kWindowLength = 4511;
constexpr size_t kWindowUnit = 4513;
constexpr size_t kEachAmount = 4515;
constexpr size_t kEachUnit = 4519;
constexpr size_t kNotificationName = 4521;
constexpr size_t kThreshold = 4781;
constexpr size_t kResetRequested = 4789;
constexpr size_t kFireState = 4790;
constexpr size_t kPreviousVolume = 4798;
constexpr size_t kWindowBuckets = 4806;
constexpr size_t kCurrentBucket = 33606;

// Within a WatchedFilter.
constexpr size_t kWatchedIndex = 260;

// These tie the hand-written offsets to the header's sizes: 265 + 16 * 264 = 4489, and 4806 + 3600
// * 8 = 33606, plus two bytes for the current bucket makes 33608. A changed count or width fails
// here instead of shifting later fields unnoticed.
static_assert(kWatched + kMaxWatchedFilters * kWatchedFilterBytes == kDirection);
static_assert(kNotificationName + kAlertNameBytes == kThreshold);
static_assert(kFireState == kAlertRuntimeOffset);
static_assert(kWindowBuckets + kWindowBucketCount * 8 == kCurrentBucket);
static_assert(kCurrentBucket + 2 == kAlertRecordBytes);

// IEEE single precision, little-endian, like every other field.
void PutF32(uint8_t* p, float value) {
  // Copies the bit pattern, so 1.0f becomes 0x3F800000; a plain conversion would give 1.
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  PutU32(p, bits);
}

float GetF32(const uint8_t* p) {
  uint32_t bits = GetU32(p);
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

}  // namespace

void EncodeAlert(const Alert& alert, uint8_t* image) {
  const AlertConfig& c = alert.config;
  PutText(image + kName, kAlertNameBytes, c.name);
  PutU8(image + kEnabled, c.enabled ? 1 : 0);
  PutI32(image + kWatchedCount, c.watched_count);
  // All sixteen slots are written, used or not, so the fields after them keep their offsets.
  for (int i = 0; i < kMaxWatchedFilters; ++i) {
    uint8_t* p = image + kWatched + i * kWatchedFilterBytes;
    PutText(p, kAlertNameBytes, c.watched[i].filter_name);
    PutI32(p + kWatchedIndex, c.watched[i].filter_index);
  }
  PutI16(image + kDirection, c.direction);
  PutI16(image + kConditionKind, c.condition_kind);
  PutF32(image + kReachAmount, c.reach_amount);
  PutI16(image + kReachUnit, c.reach_unit);
  PutI16(image + kReachScope, c.reach_scope);
  PutI16(image + kReachPeriod, c.reach_period);
  PutI16(image + kVolumeRelation, c.volume_relation);
  PutF32(image + kVolumeAmount, c.volume_amount);
  PutI16(image + kVolumeUnit, c.volume_unit);
  PutI16(image + kWindowLength, c.window_length);
  PutI16(image + kWindowUnit, c.window_unit);
  PutF32(image + kEachAmount, c.each_amount);
  PutI16(image + kEachUnit, c.each_unit);
  PutText(image + kNotificationName, kAlertNameBytes, c.notification_name);
  PutU64(image + kThreshold, c.threshold);
  PutU8(image + kResetRequested, c.reset_requested ? 1 : 0);

  // The run-time part starts here, at kAlertRuntimeOffset; its 3600 buckets of eight bytes make up
  // most of the record.
  const AlertRuntime& r = alert.runtime;
  PutU64(image + kFireState, r.fire_state);
  PutU64(image + kPreviousVolume, r.previous_volume);
  for (int i = 0; i < kWindowBucketCount; ++i)
    PutU64(image + kWindowBuckets + 8 * i, r.window_buckets[i]);
  PutU16(image + kCurrentBucket, r.current_bucket);
}

// Overwrites every field of alert, so nothing of its earlier content remains.
void DecodeAlert(const uint8_t* image, Alert& alert) {
  AlertConfig& c = alert.config;
  c.name = GetText(image + kName, kAlertNameBytes);
  c.enabled = GetU8(image + kEnabled) != 0;
  c.watched_count = GetI32(image + kWatchedCount);
  // The count bounds loops over a sixteen-element array, so a stored -5 becomes 0 and a stored 40
  // becomes 16.
  if (c.watched_count < 0) c.watched_count = 0;
  if (c.watched_count > kMaxWatchedFilters) c.watched_count = kMaxWatchedFilters;
  for (int i = 0; i < kMaxWatchedFilters; ++i) {
    const uint8_t* p = image + kWatched + i * kWatchedFilterBytes;
    c.watched[i].filter_name = GetText(p, kAlertNameBytes);
    c.watched[i].filter_index = GetI32(p + kWatchedIndex);
  }
  c.direction = GetI16(image + kDirection);
  c.condition_kind = GetI16(image + kConditionKind);
  c.reach_amount = GetF32(image + kReachAmount);
  c.reach_unit = GetI16(image + kReachUnit);
  c.reach_scope = GetI16(image + kReachScope);
  c.reach_period = GetI16(image + kReachPeriod);
  c.volume_relation = GetI16(image + kVolumeRelation);
  c.volume_amount = GetF32(image + kVolumeAmount);
  c.volume_unit = GetI16(image + kVolumeUnit);
  c.window_length = GetI16(image + kWindowLength);
  c.window_unit = GetI16(image + kWindowUnit);
  c.each_amount = GetF32(image + kEachAmount);
  c.each_unit = GetI16(image + kEachUnit);
  c.notification_name = GetText(image + kNotificationName, kAlertNameBytes);
  c.threshold = GetU64(image + kThreshold);
  c.reset_requested = GetU8(image + kResetRequested) != 0;

  AlertRuntime& r = alert.runtime;
  r.fire_state = GetU64(image + kFireState);
  r.previous_volume = GetU64(image + kPreviousVolume);
  for (int i = 0; i < kWindowBucketCount; ++i)
    r.window_buckets[i] = GetU64(image + kWindowBuckets + 8 * i);
  r.current_bucket = GetU16(image + kCurrentBucket);
}

uint64_t ComputeAlertThreshold(const AlertConfig& config) {
  // The "reaches" fields are the default, so a kind outside the known three is measured by them as
  // well.
  float amount = config.reach_amount;
  int unit = config.reach_unit;
  if (config.condition_kind == kConditionVolume) {
    amount = config.volume_amount;
    unit = config.volume_unit;
  } else if (config.condition_kind == kConditionEachTime) {
    amount = config.each_amount;
    unit = config.each_unit;
  }
  if (unit < kAmountBytes) unit = kAmountBytes;
  if (unit > kAmountTerabytes) unit = kAmountTerabytes;
  long double value = amount;
  // One factor of 1024 per unit step: 1.5 with unit 2 gives 1.5 * 1024 * 1024 = 1572864.
  for (int i = 0; i < unit; ++i) value *= 1024;
  // Converting a value outside the integer's range is undefined, so clamp first.
  if (!(value > 0)) return 0;  // also NaN
  // Above 2^63 bytes (8 EB) a threshold means nothing any more, and sums of
  // volumes compared with it stay clear of overflowing.
  if (value >= 9223372036854775808.0L) return uint64_t{1} << 63;
  // The conversion drops the fraction, so an amount of 0.5 bytes gives 0.
  return static_cast<uint64_t>(value);
}

void ResetAlertState(Alert& alert, bool force) {
  if (force || alert.config.condition_kind != kConditionReaches) alert.runtime = AlertRuntime{};
  // Must follow the clearing above, which would put fire_state back to 0.
  if (alert.config.condition_kind == kConditionVolume &&
      alert.config.volume_relation == kFallsBelow)
    alert.runtime.fire_state = 1;
  alert.config.reset_requested = false;
}

bool LoadAlertRecord(const uint8_t* data, size_t bytes, Alert& alert) {
  // Tested before decoding, which reads up to byte 33607 without knowing the length. On failure
  // alert stays untouched.
  if (bytes < static_cast<size_t>(kAlertRecordBytes)) return false;
  DecodeAlert(data, alert);
  // Needs the decoded condition kind to decide what to clear, so it cannot come earlier. It also
  // drops a reset request that was stored in the file.
  ResetAlertState(alert, false);
  return true;
}

}  // namespace alerts
