/*
 * Checks the options record twice over: as a byte image with literal offsets, and as a file read
 * and written through the settings store. The first test encodes defaults and then a filled
 * object, whose image must also decode to an equal object. The second goes from no file to a
 * one-byte file to a full one, carrying the same object along.
 */
#include "app/options_record.h"

#include <gtest/gtest.h>

#include <cstring>

#include "framework/settings_store.h"
#include "temp_directory.h"

using app::DecodeOptions;
using app::EncodeOptions;
using app::kOptionsRecordBytes;
using app::Options;

TEST(OptionsRecord, DefaultsAndGoldenOffsets) {
  uint8_t image[kOptionsRecordBytes];
  // With a fill that is neither 0, 1 nor 255, each value checked below must have been written by
  // the encoder.
  std::memset(image, 0xCC, sizeof(image));
  EncodeOptions(Options(), image);
  EXPECT_EQ(image[0], 0);  // start with Windows
  EXPECT_EQ(image[1], 1);  // resolve IP to host
  EXPECT_EQ(image[2], 1);  // show tray icon
  for (int i = 154; i < 158; ++i) EXPECT_EQ(image[i], 0);
  for (int i = 158; i < 162; ++i) EXPECT_EQ(image[i], 255);
  EXPECT_EQ(image[162], 1);  // details in window
  EXPECT_EQ(image[163], 0);
  for (int i = 431; i < 435; ++i) EXPECT_EQ(image[i], 0);

  Options o;
  // Numbers are stored low byte first: 0x0102 gives 0x02 at byte 3 and 0x01 at byte 4.
  o.double_click_action = 0x0102;
  o.graph_tray_icon_count = 2;
  o.graph_tray_icons[0] = 0x0304;
  // The count is only 2, yet the last slot is stored too, at 7 + 2 * 31 = 69; arrays keep their
  // full width whatever the count says.
  o.graph_tray_icons[31] = 0x0506;
  o.graph_tray_icon_mode = 1;
  o.monitored_count = 3;
  o.monitored_ids[0] = 0x11223344;
  o.monitored_ids[15] = 0xAABBCCDD;
  o.monitored_modes[1] = 1;
  o.monitored_modes[15] = 1;
  o.local_network_address = {192, 168, 1, 0};
  o.local_network_mask = {255, 255, 255, 0};
  o.details_log_file = "C:\\log.txt";
  o.details_recording = true;
  o.last_page = 7;
  o.statistics_unit = 3;
  o.stopwatch_unit = 4;
  EncodeOptions(o, image);
  struct Byte {
    int offset;
    uint8_t value;
  } expected[] = {{3, 0x02},   {4, 0x01}, {5, 2},   {7, 0x04},  {8, 0x03},  {69, 0x06},
                  {70, 0x05},  {71, 1},   {73, 3},  {74, 0x44}, {77, 0x11}, {134, 0xDD},
                  {137, 0xAA}, {139, 1},  {153, 1}, {154, 192}, {157, 0},   {161, 0},
                  {164, 'C'},  {174, 0},  {424, 1}, {425, 7},   {427, 3},   {429, 4}};
  for (const Byte& b : expected) EXPECT_EQ(image[b.offset], b.value) << "offset " << b.offset;
  EXPECT_EQ(DecodeOptions(image), o);
}

TEST(OptionsRecord, ShortFileKeepsDefaultsOfTheRest) {
  testing_support::TempDirectory dir;
  // The store keeps these directories between calls, so they are set before the first load and
  // replaced at the end of the test.
  framework::Settings().SetDirectories(dir.Path(), dir.Path());
  Options loaded;
  EXPECT_FALSE(app::LoadOptions(loaded));  // missing: defaults
  EXPECT_EQ(loaded, Options());

  const uint8_t start_with_windows_only[1] = {1};
  framework::Settings().Write("Options", -1, start_with_windows_only, 1);
  EXPECT_TRUE(app::LoadOptions(loaded));
  EXPECT_TRUE(loaded.start_with_windows);
  // This option sits at byte 2, past the single stored byte, so its default remains.
  EXPECT_TRUE(loaded.show_tray_icon);
  EXPECT_EQ(loaded.local_network_mask[0], 255);

  app::SaveOptions(loaded);
  // Saving writes the whole record, so the one-byte file grows to full length.
  EXPECT_EQ(base::ReadRawFile(dir.Child("Options.dcf"), nullptr, 0), kOptionsRecordBytes);
  framework::Settings().SetDirectories("", "");
}
