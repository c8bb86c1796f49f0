/*
 * Checks the rules behind editing a graph's settings: turning typed text into numbers within a
 * field's range, converting the custom speed, replacing the list of filter names, naming styles
 * and transparency entries, and making a new graph from an existing one. The tests work on plain
 * GraphConfig and Graph values, with no window involved. Field limits come from the graphs
 * constants, while the parsing itself is the framework's shared ParseDialogInt.
 */
#include "graphs/graph_edit_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/dialog_rules.h"

namespace {

using graphs::GraphConfig;
using graphs::GraphNumberField;

struct NumberCase {
  const char* what;
  const GraphNumberField* field;
  const char* text;
  int expected;
};

// Text without a usable number falls to the field's minimum, and numbers outside the range go to
// the nearer limit. The strict flag decides about trailing text: "5 seconds" gives 5 in the
// interval field, but "5s" gives the minimum 1 in the delay field. The entry "5000000000" does not
// fit in 32 bits and must still end at the maximum, not at a wrapped value.
TEST(GraphEditRulesTest, TypedNumbersAreReadAndClampedByTheirField) {
  const NumberCase cases[] = {
      {"threshold above 100", &graphs::kPercentField, "250", 100},
      {"threshold with a blank and a sign", &graphs::kPercentField, "15 %", 15},
      {"threshold from its list", &graphs::kPercentField, "30%", 30},
      {"threshold empty", &graphs::kPercentField, "", 0},
      {"delay typed", &graphs::kDelayField, "120", 120},
      {"delay above an hour", &graphs::kDelayField, "4000", 3600},
      {"delay with trailing text", &graphs::kDelayField, "5s", 1},
      {"delay empty", &graphs::kDelayField, "", 1},
      {"delay zero", &graphs::kDelayField, "0", 1},
      {"custom speed", &graphs::kCustomSpeedField, "100", 100},
      {"custom speed too large", &graphs::kCustomSpeedField, "5000000000", 1000000000},
      {"custom speed not a number", &graphs::kCustomSpeedField, "fast", 1},
      {"interval with a unit", &graphs::kUpdateIntervalField, "5 seconds", 5},
      {"interval empty", &graphs::kUpdateIntervalField, "", 1},
      {"interval above a day", &graphs::kUpdateIntervalField, "90000", 86400},
      {"grid step off", &graphs::kHGridStepField, "Off", 0},
      {"grid step from its list", &graphs::kHGridStepField, "20%", 20},
      {"grid step 100", &graphs::kHGridStepField, "100", 99},
      {"grid interval off", &graphs::kVGridIntervalField, "Off", 0},
      {"grid interval an hour", &graphs::kVGridIntervalField, "3600", 3600},
      {"font size zero", &graphs::kFontSizeField, "0", 1},
      {"font size large", &graphs::kFontSizeField, "300", 100},
  };
  for (const NumberCase& c : cases)
    EXPECT_EQ(
        framework::ParseDialogInt(c.text, c.field->minimum, c.field->maximum, c.field->strict),
        c.expected)
        << c.what;
}

TEST(GraphEditRulesTest, CustomSpeedIsKeptInBitsWhateverUnitItIsShownIn) {
  GraphConfig config;
  config.custom_speed_unit = 0;  // bytes/sec
  config.custom_speed = graphs::CustomSpeedFromTyped(100, config.custom_speed_unit);
  EXPECT_EQ(config.custom_speed, 800u);
  // CustomSpeedShown takes the unit from the config, so custom_speed and custom_speed_unit must be
  // changed together. Here 800 bits are shown as 800 / 8 = 100 bytes.
  EXPECT_EQ(graphs::CustomSpeedShown(config), 100u);
  // The largest typed number in bytes/sec does not overflow.
  EXPECT_EQ(graphs::CustomSpeedFromTyped(1000000000, 0), 8000000000u);

  config.custom_speed_unit = 1;  // bits/sec: the typed number as it is
  config.custom_speed = graphs::CustomSpeedFromTyped(100, config.custom_speed_unit);
  EXPECT_EQ(config.custom_speed, 100u);
  EXPECT_EQ(graphs::CustomSpeedShown(config), 100u);
}

// Lists the names of the used slots only. Whatever lies at or beyond filter_count is left out, as
// slot 5 is in the next test.
std::vector<std::string> Names(const GraphConfig& config) {
  std::vector<std::string> names;
  for (int i = 0; i < config.filter_count; ++i) names.push_back(config.filters[i].filter_name);
  return names;
}

TEST(GraphEditRulesTest, FilterNamesKeepTheirEntriesAndStopAtSixteen) {
  GraphConfig config;
  config.filter_count = 3;
  config.filters[0] = {"Internet", 4, 100, 200};
  config.filters[1] = {"LAN", 2, 5, 6};
  config.filters[2] = {"Mail", 7, 8, 9};
  config.filters[5] = {"never used", 1, 2, 3};

  // Unchanged names leave everything as it was, unused slots included.
  const GraphConfig before = config;
  graphs::SetGraphFilterNames(config, Names(config));
  EXPECT_EQ(config, before);

  // "LAN" removed, "Backup" added: "Mail" moves up with its counters, the slot
  // freed is cleared and the slot never used stays.
  graphs::SetGraphFilterNames(config, {"Backup", "Internet", "Mail"});
  ASSERT_EQ(config.filter_count, 3);
  // A name that was not in the list before starts with filter index -1 and zero counters.
  // "Internet" goes from slot 0 to slot 1 and takes its index 4 and counters 100 and 200 along.
  EXPECT_EQ(config.filters[0], (graphs::GraphFilterRef{"Backup", -1, 0, 0}));
  EXPECT_EQ(config.filters[1], before.filters[0]);
  EXPECT_EQ(config.filters[2], before.filters[2]);
  graphs::SetGraphFilterNames(config, {"Internet"});
  EXPECT_EQ(config.filter_count, 1);
  // Going from three names to one clears slots 1 and 2, which were in use. Slot 5 was beyond the
  // old count, so it is left alone.
  EXPECT_EQ(config.filters[1], graphs::GraphFilterRef{});
  EXPECT_EQ(config.filters[2], graphs::GraphFilterRef{});
  EXPECT_EQ(config.filters[5], before.filters[5]);

  std::vector<std::string> seventeen;
  // Makes "Filter A" to "Filter Q". The sixteenth is "Filter P", so "Filter Q" is the one dropped.
  for (int i = 0; i < 17; ++i) seventeen.push_back("Filter " + std::string(1, char('A' + i)));
  graphs::SetGraphFilterNames(config, seventeen);
  ASSERT_EQ(config.filter_count, graphs::kMaxGraphFilters);
  EXPECT_EQ(config.filters[15].filter_name, "Filter P");
}

TEST(GraphEditRulesTest, StyleTextsAndTransparencyEntries) {
  EXPECT_EQ(graphs::HGridStepText(0, "Off"), "Off");
  EXPECT_EQ(graphs::HGridStepText(25, "Off"), "25%");
  EXPECT_EQ(graphs::VGridIntervalText(0, "Off"), "Off");
  EXPECT_EQ(graphs::VGridIntervalText(3600, "Off"), "3600");
  const struct {
    int16_t percent;
    // Entries stand for 0, 10, ... 90 percent, so 30 is entry 3. Values between the steps or
    // outside that range give -1, and for those the way back is not tried.
    int entry;
  } entries[] = {{0, 0}, {30, 3}, {90, 9}, {100, -1}, {25, -1}, {-10, -1}};
  for (const auto& e : entries) {
    EXPECT_EQ(graphs::TransparencyEntry(e.percent), e.entry) << e.percent;
    if (e.entry >= 0) {
      EXPECT_EQ(graphs::TransparencyFromEntry(e.entry), e.percent);
    }
  }
}

TEST(GraphEditRulesTest, NewGraphCopiesTheConfigurationButNoHistory) {
  graphs::Graph source;
  source.config.name = "LAN";
  source.config.selected = false;
  source.config.filter_count = 1;
  source.config.filters[0] = {"LAN", 0, 10, 20};
  source.config.download_color = 0x123456;
  source.config.scale_kind = graphs::kScaleCustomSpeed;
  source.runtime.last_tick = 99;
  source.runtime.current_maximum = 5000;
  source.runtime.history[3] = {1, 2};
  source.runtime.plot_rect = {1, 2, 3, 4};

  graphs::Graph copy = graphs::NewGraphFrom(source, "New Graph", 3);
  EXPECT_EQ(copy.config.name, "New Graph 3");
  EXPECT_TRUE(copy.config.selected);
  EXPECT_EQ(copy.config.filters, source.config.filters);
  EXPECT_EQ(copy.config.download_color, 0x123456u);
  EXPECT_EQ(copy.config.scale_kind, graphs::kScaleCustomSpeed);
  graphs::GraphRuntime expected;
  // The rate text is the one run-time field that is not at its default in a new graph. Taking it
  // from the copy lets a single comparison cover all the others, and the last check makes sure it
  // was filled in.
  expected.rate_text = copy.runtime.rate_text;
  EXPECT_EQ(copy.runtime, expected);
  EXPECT_FALSE(copy.runtime.rate_text.empty());
}

}  // namespace
