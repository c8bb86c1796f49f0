#include "framework/list_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace framework {
namespace {

TEST(ListRules, RowAndHeaderHeightsAreTruncatedProducts) {
  // The rows agree with factors of 1.4 and 1.1: a text height of 13 gives 18.2, cut to 18, and a
  // row of 18 gives 19.8, cut to 19.
  struct Case {
    int text, row, header;
  } cases[] = {{15, 21, 23}, {13, 18, 19}, {16, 22, 24}, {20, 28, 30}, {0, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(RowHeightOf(c.text), c.row) << c.text;
    EXPECT_EQ(HeaderHeightOf(c.row), c.header) << c.row;
  }
}

TEST(ListRules, ColumnOffsetsAreRunningSums) {
  base::GrowableArray<ListColumn> columns;
  EXPECT_EQ(LayoutColumns(columns), 0);
  for (int width : {100, 50, 70, 0, 30}) {
    ListColumn column;
    column.width = width;
    // A stale offset that the layout has to overwrite. The zero-width column takes no room, so it
    // and the column after it both start at 220.
    column.offset = 999;
    columns.Append(column);
  }
  EXPECT_EQ(LayoutColumns(columns), 250);
  const int offsets[] = {0, 100, 150, 220, 220};
  for (int i = 0; i < columns.Count(); ++i) EXPECT_EQ(columns[i].offset, offsets[i]) << i;
}

TEST(ListRules, CaptionsAreCutToTheRecord) {
  ListColumn column;
  SetColumnCaption(column, std::string(300, 'x').c_str());
  EXPECT_EQ(std::strlen(column.caption), static_cast<size_t>(kCaptionChars - 1));
  SetColumnCaption(column, "Period");
  EXPECT_STREQ(column.caption, "Period");
  SetColumnCaption(column, nullptr);
  EXPECT_STREQ(column.caption, "");
}

TEST(ListRules, ScrollingMovesByLinePageOrThumbAndStaysInRange) {
  // Columns 500 wide in a control 200 wide: positions 0 to 300.
  struct Case {
    // The thumb value counts for requests 4 and 5; the others start from position. Page left from
    // 250 gives 250 - 180 = 70, and line right from 295 gives 311, held at 500 - 200 = 300.
    int request, position, page, thumb, expected;
  } cases[] = {
      {0, 40, 180, 0, 24},                           // line left: 16 pixels
      {0, 10, 180, 0, 0},                            // not before the first column
      {1, 40, 180, 0, 56},                           // line right
      {1, 295, 180, 0, 300},                         // not past the last column's right edge
      {2, 250, 180, 0, 70},                          // page left by the visible width
      {3, 100, 180, 0, 280},                         // page right
      {3, 200, 180, 0, 300}, {5, 0, 180, 123, 123},  // thumb tracking
      {4, 0, 180, 999, 300},                         // thumb position, clamped
      {8, 120, 180, 0, 120},                         // end of scrolling: stays
  };
  for (const Case& c : cases)
    EXPECT_EQ(ScrollTarget(c.request, c.position, c.page, c.thumb, 500, 200), c.expected)
        << c.request << " from " << c.position;
  // Everything fits: always 0.
  EXPECT_EQ(ScrollTarget(3, 0, 180, 0, 150, 200), 0);
  // The content is narrower than the view, so the upper limit would be 150 - 200 = -50; the result
  // is 0, not a negative position.
  EXPECT_EQ(ClampScrollPosition(50, 150, 200), 0);
}

TEST(ListRules, HeaderAndListShiftLeftByThePosition) {
  // The expected layout is the corrected position, then header and list as x, y, width and height.
  // At position 50 both start at -50 and grow to 300 + 50 = 350, so they still reach the client's
  // right edge. The list gets the height below the header, 200 - 23 = 177, and 0 when a client
  // height of 10 is less than the header.
  struct Case {
    int client_width, client_height, header, total, position;
    ListLayout expected;
  } cases[] = {
      {300, 200, 23, 500, 50, {50, {-50, 0, 350, 23}, {-50, 23, 350, 177}}},
      // Scrolled to the right end: the last column's right edge (500 - 200) sits
      // at the client's right edge (300).
      {300, 200, 23, 500, 900, {200, {-200, 0, 500, 23}, {-200, 23, 500, 177}}},
      {300, 200, 23, 250, 40, {0, {0, 0, 300, 23}, {0, 23, 300, 177}}},
      {300, 10, 23, 250, 0, {0, {0, 0, 300, 23}, {0, 23, 300, 0}}},
  };
  for (const Case& c : cases) {
    ListLayout layout =
        ComputeListLayout(c.client_width, c.client_height, c.header, c.total, c.position);
    EXPECT_EQ(layout, c.expected) << c.total << " at " << c.position;
  }
  EXPECT_TRUE(NeedsHorizontalScroll(301, 300));
  EXPECT_FALSE(NeedsHorizontalScroll(300, 300));
}

TEST(ListRules, HeaderClicksFlipOrKeepTheDirection) {
  // An expected {} means the click changes nothing; otherwise the record holds true, the new sort
  // column and the new direction. The lock level is checked up to 3, where sorting stops.
  struct Case {
    int clicked, sort_column, direction, lock;
    SortChange expected;
  } cases[] = {
      {1, 1, kSortAscending, 0, {true, 1, kSortDescending}},  // same column flips
      {1, 1, kSortDescending, 0, {true, 1, kSortAscending}},
      {2, 1, kSortDescending, 0, {true, 2, kSortDescending}},  // another keeps
      {2, 1, kSortNone, 0, {true, 2, kSortAscending}},         // no direction yet
      {0, 0, 7, 0, {true, 0, kSortAscending}},                 // odd values become 1
      {1, kNoSortColumn, kSortAscending, 0, {}},               // no sort column: ignored
      {1, 1, kSortAscending, 2, {true, 1, kSortDescending}},   // level 2 still sorts
      {1, 1, kSortAscending, 3, {}},                           // level 3 does not
  };
  for (const Case& c : cases)
    EXPECT_EQ(SortAfterHeaderClick(c.clicked, c.sort_column, c.direction, c.lock), c.expected)
        << c.clicked << " " << c.sort_column << " " << c.direction << " " << c.lock;

  // Two clicks on the same header come back to the first direction.
  SortChange first = SortAfterHeaderClick(0, 0, kSortAscending, 0);
  SortChange second = SortAfterHeaderClick(0, first.column, first.direction, 0);
  EXPECT_EQ(first.direction, kSortDescending);
  EXPECT_EQ(second.direction, kSortAscending);
  EXPECT_EQ(SortArrowImage(kSortAscending), 0);
  EXPECT_EQ(SortArrowImage(kSortDescending), 1);
  // Image 1 also stands for no direction, so the picture alone does not tell descending from
  // unsorted.
  EXPECT_EQ(SortArrowImage(kSortNone), 1);
}

TEST(ListRules, ColumnEdgesLockAtLevelTwo) {
  EXPECT_TRUE(ColumnDragAllowed(false, 0));
  EXPECT_TRUE(ColumnDragAllowed(false, 1));
  EXPECT_FALSE(ColumnDragAllowed(false, 2));
  EXPECT_FALSE(ColumnDragAllowed(false, 3));
  EXPECT_FALSE(ColumnDragAllowed(true, 0));
}

TEST(ListRules, SortArrowsAreOddTrianglesTwiceAsWideAsHigh) {
  // The height is a third of the row, lowered to an odd number and at least 1: 18 gives 6 and then
  // 5, 24 gives 8 and then 7, and 2 gives 1.
  struct Case {
    int row, height;
  } cases[] = {{21, 7}, {18, 5}, {24, 7}, {27, 9}, {3, 1}, {2, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(SortArrowHeight(c.row), c.height) << c.row;
    EXPECT_EQ(SortArrowWidth(c.row), 2 * c.height) << c.row;
  }
  auto picture = [](int image, int height) {
    std::string rows;
    for (int y = 0; y < height; ++y) {
      // The picture is one pixel wider than the triangle: at height 3 it has 6 columns and the
      // base fills 5, so the last column stays blank.
      for (int x = 0; x < 2 * height; ++x) rows += SortArrowPixel(image, height, x, y) ? '#' : '.';
      rows += '\n';
    }
    return rows;
  };
  EXPECT_EQ(picture(0, 3), "#####.\n.###..\n..#...\n");
  EXPECT_EQ(picture(1, 3), "..#...\n.###..\n#####.\n");
  EXPECT_EQ(picture(0, 1), "#.\n");
  EXPECT_FALSE(SortArrowPixel(0, 3, 6, 0));
  EXPECT_FALSE(SortArrowPixel(0, 3, 0, 3));
}

TEST(ListRules, RightClickAdjustsTheSelection) {
  EXPECT_EQ(RightClickSelection(true, true), RightClickAction::kKeepSelection);
  EXPECT_EQ(RightClickSelection(true, false), RightClickAction::kSelectOnlyRow);
  EXPECT_EQ(RightClickSelection(false, false), RightClickAction::kDeselectAll);
  EXPECT_EQ(RightClickSelection(false, true), RightClickAction::kDeselectAll);
  // The control's id sits in the low 16 bits, where 2000 is 0x07D0; the upper half, 0x83F2,
  // carries the notification.
  EXPECT_EQ(ListNotification(kListHeaderClicked, 2000), 0x83F207D0u);
}

TEST(ListRules, StretchedColumnsKeepTheirShareOfAWiderControl) {
  struct Case {
    std::vector<int> laid_out;
    int base_width, width;
    std::vector<int> widths;
  } cases[] = {
      {{100, 50, 50}, 200, 400, {200, 100, 100}},
      // The last column takes the rounding, so the columns still fill their share.
      {{33, 33, 34}, 100, 150, {49, 49, 52}},
      // The table of a page: columns 2 px short of the client, kept short in scale.
      {{96, 73, 73, 73}, 317, 634, {192, 146, 146, 146}},
      // Narrower than laid out, or nothing to scale by: as laid out.
      {{100, 50}, 200, 150, {100, 50}},
      {{100, 50}, 0, 400, {100, 50}},
      {{}, 200, 400, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StretchedColumnWidths(c.laid_out, c.base_width, c.width), c.widths)
        << c.base_width << " -> " << c.width;
}

}  // namespace
}  // namespace framework
