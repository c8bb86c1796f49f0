#include "framework/menu_rules.h"

#include <gtest/gtest.h>

using namespace framework;

namespace {

const ScreenRect kMonitor{0, 0, 1024, 768};
const ScreenRect kRightMonitor{1024, 0, 2048, 768};

}  // namespace

TEST(MenuRules, RootPopupPlacement) {
  struct Case {
    ScreenPoint point;
    ScreenRect monitor;
    ScreenRect expected;
  } cases[] = {
      {{100, 100}, kMonitor, {100, 100, 300, 400}},
      {{900, 100}, kMonitor, {700, 100, 900, 400}},    // opens left
      {{100, 600}, kMonitor, {100, 300, 300, 600}},    // opens upwards
      {{1000, 760}, kMonitor, {800, 460, 1000, 760}},  // up and left near the corner
      {{824, 468}, kMonitor, {824, 468, 1024, 768}},   // exactly fits
      {{1900, 100}, kRightMonitor, {1700, 100, 1900, 400}},
      {{1100, 100}, kRightMonitor, {1100, 100, 1300, 400}},
  };
  for (const Case& c : cases) {
    ScreenRect r = PlaceRootPopup(c.point, PopupSize{200, 300}, c.monitor);
    EXPECT_EQ(r.left, c.expected.left) << c.point.x << "," << c.point.y;
    EXPECT_EQ(r.top, c.expected.top) << c.point.x << "," << c.point.y;
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
  }
}

TEST(MenuRules, SubmenuPlacement) {
  const ScreenRect row{300, 200, 500, 220};
  ScreenRect r = PlaceSubmenu(row, PopupSize{150, 100}, kMonitor);
  EXPECT_EQ(r.left, 498);  // two pixels into the parent row
  EXPECT_EQ(r.top, 198);   // two pixels above it
  EXPECT_EQ(r.right, 648);

  const ScreenRect right_row{800, 200, 1000, 220};
  r = PlaceSubmenu(right_row, PopupSize{150, 100}, kMonitor);
  EXPECT_EQ(r.right, 802);  // left of the row, right edge two pixels in
  EXPECT_EQ(r.left, 652);

  const ScreenRect low_row{300, 740, 500, 760};
  r = PlaceSubmenu(low_row, PopupSize{150, 100}, kMonitor);
  EXPECT_EQ(r.bottom, 762);  // upwards from the row's bottom
  EXPECT_EQ(r.top, 662);
}

TEST(MenuRules, RowMeasure) {
  RowContent plain;
  plain.text_height = 10;
  plain.caption_width = 40;
  RowGeometry a = MeasureRow(plain);
  EXPECT_EQ(a.image_cell, 20);          // 16 plus 2 on each side
  EXPECT_EQ(a.height, 20);              // the image cell is taller than the text
  EXPECT_EQ(a.width, 20 + 3 + 40 + 3);  // no shortcut, no arrow

  RowContent full = plain;
  full.shortcut_width = 30;
  full.arrow = true;
  RowGeometry b = MeasureRow(full);
  EXPECT_EQ(b.width, a.width + 20 + 30 + 10);  // gap of two text heights, arrow of one
  EXPECT_TRUE(InArrowCell(b, b.width - 1));
  EXPECT_TRUE(InArrowCell(b, b.width - 10));
  EXPECT_FALSE(InArrowCell(b, b.width - 11));
  EXPECT_FALSE(InArrowCell(a, a.width - 1));

  RowContent tall = plain;
  tall.text_height = 30;
  EXPECT_EQ(MeasureRow(tall).height, 30 + 2 * 9);  // text plus 0.3 of it on each side

  RowContent separator;
  separator.separator = true;
  separator.text_height = 16;
  EXPECT_EQ(MeasureRow(separator).height, 8);
  EXPECT_LT(MeasureRow(separator).height, MeasureRow(plain).height);
}

TEST(MenuRules, StackAddsTheMargins) {
  int heights[] = {20, 8, 20};
  int tops[3];
  PopupSize size = StackRows(heights, 3, 100, tops);
  EXPECT_EQ(tops[0], 3);
  EXPECT_EQ(tops[1], 23);
  EXPECT_EQ(tops[2], 31);
  EXPECT_EQ(size.width, 106);
  EXPECT_EQ(size.height, 54);
}

TEST(MenuRules, KeyboardMovesOverSelectableRows) {
  // Options, separator, Hide (disabled), separator, Help, About.
  const bool rows[] = {true, false, false, false, true, true};
  struct Case {
    int current;
    int step;
    int expected;
  } cases[] = {
      {-1, +1, 0}, {-1, -1, 5}, {0, +1, 4}, {4, -1, 0}, {5, +1, 0}, {0, -1, 5}, {4, +1, 5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NextSelectableRow(rows, 6, c.current, c.step), c.expected)
        << c.current << " " << c.step;
  const bool none[] = {false, false};
  EXPECT_EQ(NextSelectableRow(none, 2, -1, +1), -1);
  EXPECT_EQ(NextSelectableRow(none, 0, -1, +1), -1);
  const bool one[] = {false, true};
  EXPECT_EQ(NextSelectableRow(one, 2, 1, +1), 1);  // wraps back onto itself
}
