/*
 * Pins the byte layout of a stored alert record and the rules for resetting, loading and computing
 * its threshold. An alert filled with recognisable values is encoded, then read at fixed offsets
 * by small readers that do not use the decoder, so an error made alike in encoder and decoder
 * still shows; a round trip then checks the decoder. Further tests take the image of a default
 * alert, the threshold for each kind of condition, and what a reset or a load keeps. The tests
 * share helpers but no state.
 */
#include "alerts/alert_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using alerts::Alert;

// Reads a little-endian number by starting at its highest byte. For the bytes 02 01 the value goes
// from 0x01 to 0x0102. There is no sign extension, so a stored 32-bit -1 reads as 0xFFFFFFFF.
uint64_t Le(const std::vector<uint8_t>& image, size_t offset, int width) {
  uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | image[offset + i];
  return value;
}

// Floats are compared by their bits, which makes the check exact and lets them share the integer
// table; 1.0f gives 0x3F800000. The copy through memcpy avoids reading a float through a pointer
// of another type.
uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

// Reads up to the first zero byte, so it depends on the encoder having ended the text inside its
// field.
std::string TextAt(const std::vector<uint8_t>& image, size_t offset) {
  return std::string(reinterpret_cast<const char*>(&image[offset]));
}

// The fill of 0xEE makes bytes the encoder leaves unwritten stand out; in a buffer of zeros they
// would look like stored zeros.
std::vector<uint8_t> Encode(const Alert& alert) {
  std::vector<uint8_t> image(alerts::kAlertRecordBytes, 0xEE);
  alerts::EncodeAlert(alert, image.data());
  return image;
}

// One expected number in the image; value is unsigned, so signed and float fields are given as
// their raw bits.
struct Field {
  size_t offset;
  int width;
  uint64_t value;
};

// The bytes within each larger number differ, so a swapped byte order or a field shifted by one
// byte changes what is read. Values such as 0x0102 need not be meaningful settings: the round trip
// expects them back unchanged.
Alert DistinctAlert() {
  Alert a;
  alerts::AlertConfig& c = a.config;
  c.name = "Monthly cap";
  c.enabled = true;
  // Two entries count as watched, yet all sixteen are filled below, because the record stores the
  // entries past the count as well.
  c.watched_count = 2;
  for (int i = 0; i < alerts::kMaxWatchedFilters; ++i)
    c.watched[i] = {"watched" + std::to_string(i), 200 + i};
  c.direction = 0x0102;
  c.condition_kind = 0x0304;
  c.reach_amount = 1.25f;
  c.reach_unit = 0x0506;
  c.reach_scope = 0x0708;
  c.reach_period = 0x090A;
  c.volume_relation = 0x0B0C;
  c.volume_amount = 2.5f;
  c.volume_unit = 0x0D0E;
  c.window_length = 0x0F10;
  c.window_unit = 0x1112;
  c.each_amount = 3.75f;
  c.each_unit = 0x1314;
  c.notification_name = "Alert Sound";
  c.threshold = 0x2122232425262728ull;
  c.reset_requested = true;
  alerts::AlertRuntime& r = a.runtime;
  r.fire_state = 0x3132333435363738ull;
  r.previous_volume = 0x4142434445464748ull;
  // Each bucket gets its own value, so looking at the first, second and last is enough to show the
  // spacing and the length of the array.
  for (int i = 0; i < alerts::kWindowBucketCount; ++i) r.window_buckets[i] = 0x5000000000ull + i;
  r.current_bucket = 0xABCD;
  return a;
}

TEST(AlertRecord, EveryFieldStandsAtItsOffsetAndDecodesBack) {
  // The run-time part is 8 + 8 + 3600 * 8 + 2 = 28818 bytes, and 4790 + 28818 = 33608. The fields
  // follow each other without padding, so many stand at odd offsets.
  static_assert(alerts::kAlertRecordBytes == 33608);
  static_assert(alerts::kAlertRuntimeOffset == 4790);
  const Alert alert = DistinctAlert();
  const std::vector<uint8_t> image = Encode(alert);
  const Field fields[] = {
      {260, 1, 1},
      {261, 4, 2},
      {4489, 2, 0x0102},
      {4491, 2, 0x0304},
      {4493, 4, FloatBits(1.25f)},
      {4497, 2, 0x0506},
      {4499, 2, 0x0708},
      {4501, 2, 0x090A},
      {4503, 2, 0x0B0C},
      {4505, 4, FloatBits(2.5f)},
      {4509, 2, 0x0D0E},
      {4511, 2, 0x0F10},
      {4513, 2, 0x1112},
      {4515, 4, FloatBits(3.75f)},
      {4519, 2, 0x1314},
      {4781, 8, 0x2122232425262728ull},
      {4789, 1, 1},
      {4790, 8, 0x3132333435363738ull},
      {4798, 8, 0x4142434445464748ull},
      {4806, 8, 0x5000000000ull},
      {4814, 8, 0x5000000001ull},
      {33598, 8, 0x5000000000ull + 3599},
      {33606, 2, 0xABCD},
  };
  for (const Field& f : fields)
    EXPECT_EQ(Le(image, f.offset, f.width), f.value) << "offset " << f.offset;
  EXPECT_EQ(TextAt(image, 0), "Monthly cap");
  EXPECT_EQ(TextAt(image, 4521), "Alert Sound");
  for (int i = 0; i < alerts::kMaxWatchedFilters; ++i) {
    // An entry is 260 bytes of name and a 4-byte number. The first starts right after the count,
    // at 261 + 4 = 265, and sixteen of them end at 265 + 16 * 264 = 4489, where the direction
    // begins.
    size_t entry = 265 + 264 * i;
    EXPECT_EQ(TextAt(image, entry), "watched" + std::to_string(i));
    EXPECT_EQ(Le(image, entry + 260, 4), 200u + i);
  }

  Alert decoded;
  alerts::DecodeAlert(image.data(), decoded);
  EXPECT_TRUE(decoded == alert);

  // Long names are cut to 259 characters; a damaged count is brought into 0-16.
  Alert odd = alert;
  odd.config.name = std::string(400, 'a');
  // One character more than fits: the field has 260 bytes and the last is needed for the
  // terminating zero.
  odd.config.notification_name = std::string(260, 'b');
  odd.config.watched_count = 40;
  // The encoded vector is a temporary that lives until the end of this statement, so its pointer
  // must not be kept for later.
  alerts::DecodeAlert(Encode(odd).data(), decoded);
  EXPECT_EQ(decoded.config.name, std::string(259, 'a'));
  EXPECT_EQ(decoded.config.notification_name, std::string(259, 'b'));
  EXPECT_EQ(decoded.config.watched_count, 16);
  // A count that is too large costs no entries: the names are still decoded.
  EXPECT_EQ(decoded.config.watched[0].filter_name, "watched0");
  odd.config.watched_count = -3;
  alerts::DecodeAlert(Encode(odd).data(), decoded);
  EXPECT_EQ(decoded.config.watched_count, 0);
}

// A default-constructed alert is what a new one starts from, so a changed default shows up here as
// a changed byte.
TEST(AlertRecord, NewAlertTemplate) {
  const Alert alert;
  const std::vector<uint8_t> image = Encode(alert);
  const Field fields[] = {
      {260, 1, 1},   // enabled
      {261, 4, 0},   // no watched Filters
      {4489, 2, 0},  // Download
      {4491, 2, 0},  // reaches
      {4493, 4, FloatBits(1.0f)},
      {4497, 2, 3},  // GB
      {4499, 2, 1},  // during current period
      {4501, 2, 3},  // Month
      {4503, 2, 0},  // falls below
      {4505, 4, FloatBits(1.0f)},
      {4509, 2, 1},  // KB
      {4511, 2, 1},
      {4513, 2, 1},  // Minutes
      {4515, 4, FloatBits(1.0f)},
      {4519, 2, 1},  // KB
      {4781, 8, 1073741824},
      {4789, 1, 0},
  };
  for (const Field& f : fields)
    EXPECT_EQ(Le(image, f.offset, f.width), f.value) << "offset " << f.offset;
  EXPECT_EQ(TextAt(image, 0), "");
  EXPECT_EQ(TextAt(image, 4521), "");
  EXPECT_EQ(Le(image, 265 + 260, 4), 0xFFFFFFFFu);  // unused entries name no Filter
  // The encoder must write the whole run-time part, since a byte it skipped would still be 0xEE.
  // ASSERT stops at the first wrong byte instead of reporting thousands.
  for (size_t i = alerts::kAlertRuntimeOffset; i < image.size(); ++i)
    ASSERT_EQ(image[i], 0) << "offset " << i;
  // One gigabyte is 2^30 = 1073741824 bytes. The stored default has to agree with what the default
  // amount and unit compute to.
  EXPECT_EQ(alerts::ComputeAlertThreshold(alert.config), alert.config.threshold);
}

// The amount is multiplied by a power of 1024 and cut to whole bytes, so 1.5 bytes gives 1.
// Negative amounts and NaN give 0. A unit beyond the last counts as terabytes, so 2 with unit 9
// gives 2 * 2^40, and a unit of -1 counts as bytes.
TEST(AlertRecord, ThresholdFollowsTheCurrentKindsAmountAndUnit) {
  // The upper limit of a threshold. 2^23 terabytes reach it exactly, 2^30 terabytes would be 2^70
  // and are held to it, while 2^22 terabytes stay below at 2^62.
  const uint64_t kMax = uint64_t{1} << 63;
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const struct {
    int16_t kind;
    float amount;
    int16_t unit;
    uint64_t threshold;
  } cases[] = {
      {alerts::kConditionReaches, 1.0f, alerts::kAmountGigabytes, 1073741824},
      {alerts::kConditionVolume, 1.0f, alerts::kAmountKilobytes, 1024},
      {alerts::kConditionEachTime, 10.0f, alerts::kAmountMegabytes, 10485760},
      {alerts::kConditionReaches, 1.5f, alerts::kAmountBytes, 1},
      // 0.01 is a little under a hundredth in single precision: 10.239... bytes.
      {alerts::kConditionVolume, 0.01f, alerts::kAmountKilobytes, 10},
      // 0.3 in single precision is 10066330 / 2^25, so exactly 10066330 * 2^15.
      {alerts::kConditionReaches, 0.3f, alerts::kAmountTerabytes, 329853501440},
      {alerts::kConditionEachTime, 8388608.0f, alerts::kAmountTerabytes, 1ull << 63},
      // Beyond 64 bits, and amounts no page stores.
      {alerts::kConditionReaches, 1073741824.0f, alerts::kAmountTerabytes, kMax},
      {alerts::kConditionReaches, 4194304.0f, alerts::kAmountTerabytes, uint64_t{1} << 62},
      {alerts::kConditionReaches, -2.0f, alerts::kAmountKilobytes, 0},
      {alerts::kConditionReaches, kNaN, alerts::kAmountKilobytes, 0},
      {alerts::kConditionReaches, 2.0f, 9, 2ull << 40},
      {alerts::kConditionReaches, 2.0f, -1, 2},
  };
  for (const auto& c : cases) {
    alerts::AlertConfig config;
    // Each kind must read its own pair, so the other two pairs hold decoys.
    config.reach_amount = config.volume_amount = config.each_amount = 7.0f;
    // The decoys come to 7 * 1048576 = 7340032 bytes, a threshold no case expects, so taking
    // another kind's pair cannot pass.
    config.reach_unit = config.volume_unit = config.each_unit = alerts::kAmountMegabytes;
    config.condition_kind = c.kind;
    if (c.kind == alerts::kConditionReaches) {
      config.reach_amount = c.amount;
      config.reach_unit = c.unit;
    } else if (c.kind == alerts::kConditionVolume) {
      config.volume_amount = c.amount;
      config.volume_unit = c.unit;
    } else {
      config.each_amount = c.amount;
      config.each_unit = c.unit;
    }
    EXPECT_EQ(alerts::ComputeAlertThreshold(config), c.threshold)
        << "kind " << c.kind << " amount " << c.amount << " unit " << c.unit;
  }
}

// A reset drops the reset request in each case but otherwise leaves the configuration alone. What
// happens to the run-time state depends on the kind, the relation and the force flag.
TEST(AlertRecord, ResetAndLoadRules) {
  const struct {
    int16_t kind;
    int16_t relation;
    bool force;
    bool keeps_runtime;
    uint64_t fire_state;  // when the run-time state is cleared
  } cases[] = {
      // A reached threshold survives unless forced.
      {alerts::kConditionReaches, alerts::kFallsBelow, false, true, 0},
      {alerts::kConditionReaches, alerts::kFallsBelow, true, false, 0},
      // Falls below starts armed high, so an empty window does not fire.
      {alerts::kConditionVolume, alerts::kFallsBelow, false, false, 1},
      {alerts::kConditionVolume, alerts::kFallsBelow, true, false, 1},
      {alerts::kConditionVolume, alerts::kRisesAbove, false, false, 0},
      {alerts::kConditionEachTime, alerts::kFallsBelow, false, false, 0},
  };
  for (const auto& c : cases) {
    // Starts with a pending reset request and a run-time state that is not zero, so both clearing
    // and keeping can be seen.
    Alert stored = DistinctAlert();
    stored.config.condition_kind = c.kind;
    stored.config.volume_relation = c.relation;
    Alert expected = stored;
    expected.config.reset_requested = false;
    if (!c.keeps_runtime) {
      expected.runtime = alerts::AlertRuntime{};
      expected.runtime.fire_state = c.fire_state;
    }

    Alert reset = stored;
    alerts::ResetAlertState(reset, c.force);
    EXPECT_TRUE(reset == expected) << "kind " << c.kind << " force " << c.force;

    // Loading applies the rule without force.
    if (!c.force) {
      std::vector<uint8_t> data = Encode(stored);
      Alert loaded;
      // One byte short is refused and leaves the target at its defaults. This has to be tried
      // before the successful load, while the target is still untouched.
      EXPECT_FALSE(alerts::LoadAlertRecord(data.data(), data.size() - 1, loaded));
      EXPECT_TRUE(loaded == Alert{});
      ASSERT_TRUE(alerts::LoadAlertRecord(data.data(), data.size(), loaded));
      EXPECT_TRUE(loaded == expected) << "kind " << c.kind;
    }
  }
}

}  // namespace
