#include "alerts/alert_editing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using alerts::Alert;

TEST(AlertEditingTest, AmountsAndWindowLengthAreKeptInTheirRanges) {
  struct Case {
    double typed;
    float stored;
  };
  const Case cases[] = {
      {1.5, 1.5f},
      {0.0, 0.01f},
      {-3.0, 0.01f},
      {0.009, 0.01f},
      {1073741824.0, 1073741824.0f},
      {1073741825.0, 1073741824.0f},
      {1e30, 1073741824.0f},
      {std::numeric_limits<double>::quiet_NaN(), 0.01f},
  };
  for (const Case& c : cases) EXPECT_EQ(alerts::ClampAlertAmount(c.typed), c.stored) << c.typed;

  const int lengths[][2] = {{0, 1}, {-5, 1}, {1, 1}, {30, 30}, {59, 59}, {60, 59}, {32767, 59}};
  for (const auto& l : lengths) EXPECT_EQ(alerts::ClampWindowLength(l[0]), l[1]) << l[0];
}

// What the page refuses where it is typed: outside the range, or less than one
// byte, whose threshold of 0 would fire at every evaluation.
TEST(AlertEditingTest, AnAmountBelowOneByteOrOutOfRangeIsNotAllowed) {
  struct Case {
    double amount;
    int unit;
    bool allowed;
  } cases[] = {
      {1, alerts::kAmountBytes, true},
      {0.5, alerts::kAmountBytes, false},
      {0, alerts::kAmountKilobytes, false},
      {0.01, alerts::kAmountKilobytes, true},
      {0.01, 2, true},
      {1073741824.0, alerts::kAmountTerabytes, true},
      {1073741825.0, 2, false},
      {-1, 2, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(alerts::AlertAmountAllowed(c.amount, c.unit), c.allowed) << c.amount << " " << c.unit;
}

TEST(AlertEditingTest, ThresholdFollowsTheCurrentKindsAmountAndUnit) {
  struct Case {
    int16_t kind;
    float amount;
    int16_t unit;
    uint64_t threshold;
  };
  const Case cases[] = {
      {alerts::kConditionReaches, 1.5f, alerts::kAmountGigabytes, 1610612736},
      {alerts::kConditionVolume, 0.01f, alerts::kAmountBytes, 0},
      {alerts::kConditionVolume, 2.5f, alerts::kAmountKilobytes, 2560},
      {alerts::kConditionEachTime, 1073741824.0f, alerts::kAmountTerabytes, uint64_t{1} << 63},
  };
  for (const Case& c : cases) {
    Alert before;
    Alert edited = before;
    edited.config.condition_kind = c.kind;
    edited.config.reach_amount = edited.config.volume_amount = edited.config.each_amount = 9.0f;
    edited.config.reach_unit = edited.config.volume_unit = edited.config.each_unit = 0;
    float& amount = c.kind == alerts::kConditionReaches  ? edited.config.reach_amount
                    : c.kind == alerts::kConditionVolume ? edited.config.volume_amount
                                                         : edited.config.each_amount;
    int16_t& unit = c.kind == alerts::kConditionReaches  ? edited.config.reach_unit
                    : c.kind == alerts::kConditionVolume ? edited.config.volume_unit
                                                         : edited.config.each_unit;
    amount = c.amount;
    unit = c.unit;
    alerts::FinishAlertEdit(before, edited);
    EXPECT_EQ(edited.config.threshold, c.threshold) << c.kind << " " << c.amount;
  }
}

// Which edits ask for the run-time state to be cleared at the next apply.
TEST(AlertEditingTest, ADefinitionChangeRequestsAResetAndTheNotificationAloneDoesNot) {
  Alert before;
  before.config.name = "Quota";
  before.config.watched_count = 1;
  before.config.watched[0] = {"Internet", 3};
  before.config.notification_name = "Mail";
  before.runtime.fire_state = 77;

  struct Case {
    const char* what;
    void (*edit)(Alert&);
    bool reset;
  };
  const Case cases[] = {
      {"nothing", [](Alert&) {}, false},
      {"notification", [](Alert& a) { a.config.notification_name = "Sound"; }, false},
      {"run-time state", [](Alert& a) { a.runtime.previous_volume = 5; }, false},
      {"amount", [](Alert& a) { a.config.reach_amount = 2.0f; }, true},
      {"amount of another kind", [](Alert& a) { a.config.each_amount = 2.0f; }, true},
      {"enabled", [](Alert& a) { a.config.enabled = false; }, true},
      {"direction", [](Alert& a) { a.config.direction = alerts::kDirectionBoth; }, true},
      {"watched Filter", [](Alert& a) { a.config.watched[0].filter_name = "LAN"; }, true},
      {"watched count", [](Alert& a) { a.config.watched_count = 0; }, true},
      {"Reset pressed", [](Alert& a) { a.config.reset_requested = true; }, true},
      // Out of range: brought back, so no change remains.
      {"window length 0", [](Alert& a) { a.config.window_length = 0; }, false},
      {"window length 2", [](Alert& a) { a.config.window_length = 2; }, true},
  };
  for (const Case& c : cases) {
    Alert edited = before;
    c.edit(edited);
    alerts::FinishAlertEdit(before, edited);
    EXPECT_EQ(edited.config.reset_requested, c.reset) << c.what;
    EXPECT_EQ(edited.runtime.fire_state, 77u) << c.what;
  }
}

TEST(AlertEditingTest, NewAlertsStartAsLoadedWithoutAResetRequest) {
  struct Case {
    int16_t kind;
    int16_t relation;
    uint64_t fire_state;
  };
  // A copied "reaches" alert keeps its reached threshold; the others start
  // afresh, "falls below" armed so that an empty window does not fire.
  const Case cases[] = {{alerts::kConditionReaches, alerts::kFallsBelow, 99},
                        {alerts::kConditionVolume, alerts::kFallsBelow, 1},
                        {alerts::kConditionVolume, alerts::kRisesAbove, 0},
                        {alerts::kConditionEachTime, alerts::kFallsBelow, 0}};
  for (const Case& c : cases) {
    Alert model;
    model.config.name = "Old";
    model.config.condition_kind = c.kind;
    model.config.volume_relation = c.relation;
    model.config.reset_requested = true;
    model.runtime.fire_state = 99;
    model.runtime.previous_volume = 12;
    const Alert alert = alerts::PrepareNewAlert(model, "New Alert 2");
    EXPECT_EQ(alert.config.name, "New Alert 2");
    EXPECT_FALSE(alert.config.reset_requested);
    EXPECT_EQ(alert.runtime.fire_state, c.fire_state) << c.kind;
    EXPECT_EQ(alert.runtime.previous_volume, c.kind == alerts::kConditionReaches ? 12u : 0u);
  }
  EXPECT_EQ(alerts::NumberedName("New Alert", 1), "New Alert 1");
}

}  // namespace
