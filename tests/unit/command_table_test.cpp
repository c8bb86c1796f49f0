/*
 * Builds one command table and carries it through lookups and state changes, so later checks rest
 * on the ids and styles set earlier.
 */
#include "framework/command_table.h"

#include <gtest/gtest.h>

using namespace framework;

TEST(CommandTable, OrderShortcutsAndState) {
  CommandTable table;
  EXPECT_GE(table.Add(1040, kCommand, 0x4000002, 1040, 1040, 'O' | kShortcutControl, nullptr), 0);
  EXPECT_GE(table.Add(1000, kCommand, kStyleEnabled, 1000, 1000, 0x70, nullptr), 0);
  EXPECT_GE(table.Add(1020, kCommand, kStyleEnabled, kNoImage, 1020, 0, nullptr), 0);
  // An id already present is refused with -1, so the count stays at three.
  EXPECT_EQ(table.Add(1020, kCommand, kStyleEnabled, kNoImage, 1020, 0, nullptr), -1);
  ASSERT_EQ(table.Count(), 3);
  // Added as 1040, 1000, 1020, yet positions follow ascending id.
  EXPECT_EQ(table.At(0).id, 1000);
  EXPECT_EQ(table.At(2).id, 1040);
  EXPECT_EQ(table.At(2).style, 0x4000003u);  // bit 0 always set

  // Command 1020 passed shortcut 0 and gets no accelerator; the others keep the order added, 1040
  // before 1000.
  ASSERT_EQ(table.Accelerators().Count(), 2);
  EXPECT_EQ(table.Accelerators()[0].key_flags, kAccelVirtualKey | kAccelControl);
  EXPECT_EQ(table.Accelerators()[0].virtual_key, 'O');
  EXPECT_EQ(table.Accelerators()[0].command_id, 1040);
  EXPECT_EQ(table.Accelerators()[1].key_flags, kAccelVirtualKey);

  CommandRecord record;
  EXPECT_EQ(table.Get(999, record), kUnknownCommand);
  EXPECT_EQ(table.Check(999, true), kUnknownCommand);
  EXPECT_EQ(table.Check(1020, true), 0);
  EXPECT_TRUE(table.Find(1020)->style & kStyleChecked);
  // Sets both bits through a copied record, so that Enable has something to clear.
  CommandRecord hot = *table.Find(1020);
  hot.style |= kStyleHot | kStylePressed;
  EXPECT_EQ(table.Set(1020, hot), 0);
  EXPECT_EQ(table.Enable(1020, false), 0);  // disabling drops hot and pressed
  EXPECT_EQ(table.Find(1020)->style & (kStyleEnabled | kStyleHot | kStylePressed), 0u);
}
