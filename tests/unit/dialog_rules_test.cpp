#include "framework/dialog_rules.h"

#include <gtest/gtest.h>

using namespace framework;

TEST(DialogRules, IntegerFields) {
  struct Case {
    const char* text;
    bool strict;
    int value;
    int error;
  } cases[] = {
      {"", false, -5, kInputEmpty},
      {"", true, -5, kInputEmpty},
      {"12", true, 12, kInputOk},
      {"12 ", true, -5, kInputTrailing},
      {"12 ", false, 12, kInputOk},
      {"12abc", false, 12, kInputOk},
      {"  -3", true, -3, kInputOk},
      {"+7", true, 7, kInputOk},
      {"abc", true, -5, kInputTrailing},
      {"abc", false, 0, kInputOk},  // no number reads as 0, within the range
      {"-", true, -5, kInputTrailing},
      {"1000", true, 100, kInputOk},  // clamped
      {"-1000", true, -5, kInputOk},
      {"99999999999999999999999", true, 100, kInputOk},  // beyond 64 bits still clamps
      {"-99999999999999999999999", true, -5, kInputOk},  // at the right end
      // Only 31 characters are read: the blank at 32 is never seen.
      {"0000000000000000000000000000042 ", true, 42, kInputOk},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseDialogInt(c.text, -5, 100, c.strict), c.value) << '"' << c.text << '"';
    EXPECT_EQ(LastInputError(), c.error) << '"' << c.text << '"';
  }
}

// Fits only what the reader would take unchanged: what clamping, the minimum of an
// empty field or the 0 of "abc" would change does not fit.
TEST(DialogRules, AnIntegerFitsOnlyWhenTheReaderNeedNotChangeIt) {
  struct Case {
    const char* text;
    bool strict;
    bool fits;
  } cases[] = {
      {"12", true, true},    {"12 ", true, false}, {"12 ", false, true},
      {"10%", false, true},  {"10%", true, false}, {"", false, false},
      {"abc", false, false}, {"-", false, false},  {"101", false, false},
      {"-6", true, false},   {"-5", true, true},   {"99999999999999999999", false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DialogIntFits(c.text, -5, 100, c.strict), c.fits) << '"' << c.text << '"';
}

TEST(DialogRules, DecimalFieldsTakeEitherSeparator) {
  struct Case {
    const char* text;
    const char* separator;
    bool strict;
    double value;
    int error;
  } cases[] = {
      {"1.5", ",", true, 1.5, kInputOk},
      {"1,5", ",", true, 1.5, kInputOk},
      {"1,5", ".", true, 1.5, kInputOk},
      {"2", ".", true, 2.0, kInputOk},
      {".25", ".", true, 0.25, kInputOk},
      {"1.5 ", ",", true, 0.0, kInputTrailing},
      {"1.5 ", ",", false, 1.5, kInputOk},
      {"1.5.3", ".", true, 0.0, kInputTrailing},
      {"", ".", false, 0.0, kInputEmpty},
      {"x", ".", true, 0.0, kInputTrailing},
      {"inf", ".", false, 0.0, kInputOk},  // only digits make a number
      {"1e2", ".", true, 10.0, kInputOk},  // clamped to the maximum
      {"1e-2", ".", true, 0.01, kInputOk},
      {"1e", ".", true, 0.0, kInputTrailing},
      {"1e400", ".", true, 10.0, kInputOk},
      {"-4", ".", true, 0.0, kInputOk},
      {"1\xA0"
       "5",
       "\xA0", true, 1.5, kInputOk},  // a separator of the user's own
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(ParseDialogFloat(c.text, 0.0, 10.0, c.strict, c.separator), c.value)
        << '"' << c.text << '"';
    EXPECT_EQ(LastInputError(), c.error) << '"' << c.text << '"';
  }
}

TEST(DialogRules, DecimalTextUsesTheUsersSeparator) {
  struct Case {
    double value;
    const char* separator;
    const char* text;
  } cases[] = {
      {2.5, ",", "2,5"},
      {2.5, ".", "2.5"},
      {3.0, ".", "3"},
      {3.0, ",", "3"},
      {0.0, ",", "0"},
      {100.0, ".", "100"},
      {0.125, ".", "0.125"},
      {1.0004, ".", "1"},
      {-0.0001, ".", "0"},
      {-1.25, ",", "-1,25"},
      {10.1, ".", "10.1"},
      {2.5, "\xA0",
       "2\xA0"
       "5"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDialogFloat(c.value, c.separator), c.text) << c.value;
}

TEST(DialogRules, MonitorHoldingAPoint) {
  const ScreenRect pair[] = {{0, 0, 1024, 768}, {1024, 0, 2304, 1024}};
  struct Case {
    int x, y;
    int expected;  // index into pair
  } cases[] = {
      {10, 10, 0},         {1023, 767, 0}, {1024, 0, 1},  // right edges are exclusive
      {2000, 900, 1},      {500, 900, 0},  // below the shorter left monitor: nearest corner
      {-50, 300, 0},       {2400, -10, 1}, {99999, 99999, 1},  // far away still finds one
      {-99999, -99999, 0},
  };
  for (const Case& c : cases) {
    ScreenRect got = ChooseMonitor(pair, 2, c.x, c.y);
    EXPECT_EQ(got.left, pair[c.expected].left) << c.x << "," << c.y;
    EXPECT_EQ(got.right, pair[c.expected].right) << c.x << "," << c.y;
  }
  // One monitor answers for every point.
  EXPECT_EQ(ChooseMonitor(pair + 1, 1, 0, 0).left, 1024);
  // Equal distances (the corner both share): the first monitor wins.
  EXPECT_EQ(ChooseMonitor(pair, 2, 1024, -100).left, 0);
}

TEST(DialogRules, CentringKeepsTheWindowOnTheParentsMonitor) {
  const ScreenRect right{1024, 0, 2304, 1024};
  struct Case {
    ScreenRect parent;
    int width, height;
    int x, y;
  } cases[] = {
      {{1424, 300, 1824, 600}, 200, 100, 1524, 400},   // centred over the owner
      {{1030, 300, 1130, 400}, 300, 100, 1024, 300},   // would cross into the left monitor
      {{2200, 900, 2600, 1200}, 300, 200, 2004, 824},  // owner partly off-screen
      {{1024, 0, 2304, 1024}, 1400, 1100, 964, -38},   // larger than the monitor: bounds swap
      {{1024, 0, 1124, 100}, 1400, 1100, 904, -76},
  };
  for (const Case& c : cases) {
    ScreenPoint p = CentredPosition(c.parent, right, c.width, c.height);
    EXPECT_EQ(p.x, c.x) << c.parent.left;
    EXPECT_EQ(p.y, c.y) << c.parent.left;
  }
}

TEST(DialogRules, CheckBoxOnAGroupEdge) {
  const ScreenRect group{10, 20, 210, 120};
  struct Case {
    ScreenRect check;
    uint32_t style;
    bool sits;
  } cases[] = {
      {{18, 16, 30, 30}, 7, true},   // BS_GROUPBOX, just above the edge
      {{18, 27, 30, 41}, 7, true},   // 7 below, half of 14 allowed
      {{18, 28, 30, 42}, 7, false},  // 8 below
      {{18, 16, 30, 30}, 0, false},  // a push button is no group
      {{18, 16, 30, 30}, 0x50000007, true},
      {{210, 16, 222, 30}, 7, false},  // left edge outside the group
      {{10, 16, 22, 30}, 7, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SitsOnGroupEdge(c.check, group, c.style), c.sits)
        << c.check.left << "," << c.check.top;
  EXPECT_EQ(CaptionBlankCount(13, 3), 5);
  EXPECT_EQ(CaptionBlankCount(12, 3), 4);  // exactly covered
  EXPECT_EQ(CaptionBlankCount(13, 4), 4);
  EXPECT_EQ(RebuildBlankCaption("    Enabled", 2), "  Enabled");
  EXPECT_EQ(RebuildBlankCaption(" Enabled", 5), "     Enabled");
  EXPECT_EQ(RebuildBlankCaption("Plain", 5), "Plain");
}

TEST(DialogRules, FileDialogDetails) {
  const char csv[] = "CSV files (*.csv)\0*.csv\0All files\0*.*\0";
  const char multi[] = "Pictures\0*.png;*.bmp\0";
  EXPECT_EQ(FilterExtension(csv, 0), "csv");
  EXPECT_EQ(FilterExtension(csv, 1), "");  // "*.*" gives none
  EXPECT_EQ(FilterExtension(csv, 2), "");  // past the end of the list
  EXPECT_EQ(FilterExtension(multi, 0), "png");
  EXPECT_EQ(FilterExtension(nullptr, 0), "");
  EXPECT_EQ(SafeFileName("a:b"), "a_b");
  EXPECT_EQ(SafeFileName("x\\y/z*?\"<>|.csv"), "x_y_z______.csv");
  EXPECT_EQ(DirectoryPart("C:\\data\\export.csv"), "C:\\data\\");
  EXPECT_EQ(DirectoryPart("export.csv"), "");
}

TEST(DialogRules, GroupCaptionsGetABlankAfterThem) {
  EXPECT_EQ(RoomyGroupCaption("Monitoring Systems"), "Monitoring Systems ");
  EXPECT_EQ(RoomyGroupCaption("    Recording"), "    Recording ");  // a check box's caption
  EXPECT_EQ(RoomyGroupCaption("Monitoring Systems "), "Monitoring Systems ");
  EXPECT_EQ(RoomyGroupCaption(""), "");
}

TEST(DialogRules, TextUtilities) {
  std::string text = "--a-b--";
  TrimChars(text, "-");
  EXPECT_EQ(text, "a-b");
  text = "  \t ";
  TrimChars(text, " \t");
  EXPECT_EQ(text, "");
  text = "a,b;c";
  ReplaceChars(text, ",;", ' ');
  EXPECT_EQ(text, "a b c");
  std::string path = "C:\\x";
  AppendBackslash(path);
  EXPECT_EQ(path, "C:\\x\\");
  AppendBackslash(path);
  EXPECT_EQ(path, "C:\\x\\");
  path.clear();
  AppendBackslash(path);
  EXPECT_EQ(path, "");
}

TEST(DialogRules, AnchoredControlsGrowOrMoveByWhatTheDialogGained) {
  const ScreenRect box{10, 20, 110, 70};
  struct Case {
    uint32_t anchors;
    int grown_x, grown_y;
    ScreenRect rect;
  } cases[] = {
      {0, 50, 30, {10, 20, 110, 70}},
      {kFollowRight, 50, 30, {10, 20, 160, 70}},
      {kFollowRight | kFollowBottom, 50, 30, {10, 20, 160, 100}},
      {kMoveRight, 50, 30, {60, 20, 160, 70}},
      {kMoveRight | kMoveDown, 50, 30, {60, 50, 160, 100}},
      {kMoveDown | kFollowRight, 50, 30, {10, 50, 160, 100}},
      {kMoveHalfRight, 51, 30, {35, 20, 135, 70}},
      // Smaller than the template counts as no growth.
      {kMoveRight | kFollowBottom, -40, -5, {10, 20, 110, 70}},
  };
  for (const Case& c : cases) {
    const ScreenRect rect = AnchoredRect(box, c.anchors, c.grown_x, c.grown_y);
    EXPECT_EQ(rect.left, c.rect.left) << c.anchors;
    EXPECT_EQ(rect.top, c.rect.top) << c.anchors;
    EXPECT_EQ(rect.right, c.rect.right) << c.anchors;
    EXPECT_EQ(rect.bottom, c.rect.bottom) << c.anchors;
  }
}

TEST(DialogRules, APageGrowsAroundOneControl) {
  // The Statistics page's layout in dialog units: Filter group and list, the
  // group around the table, the period tabs, the table, the totals, a button of
  // the bottom row, the "Units:" label and its combo box.
  const std::vector<ScreenRect> boxes = {
      {7, 7, 327, 79},    {14, 19, 320, 73},    {7, 85, 327, 347},
      {14, 97, 320, 110}, {14, 111, 320, 306},  {14, 308, 320, 320},
      {14, 326, 64, 340}, {236, 329, 258, 337}, {260, 327, 320, 340},
  };
  const std::vector<uint32_t> anchors = AnchorsAroundGrowing(boxes, 4);
  const std::vector<uint32_t> expected = {
      kFollowRight,
      kFollowRight,
      kFollowRight | kFollowBottom,
      kFollowRight,
      kFollowRight | kFollowBottom,
      kMoveDown | kFollowRight,
      kMoveDown,
      kMoveDown,
      kMoveDown,
  };
  EXPECT_EQ(anchors, expected);
  // The Details page: groups beside the list's group keep their place; the
  // status line under the list moves down and spans it.
  const std::vector<ScreenRect> details = {{7, 7, 167, 127},
                                           {173, 7, 327, 53},
                                           {7, 133, 327, 347},
                                           {14, 145, 320, 328},
                                           {14, 332, 320, 340}};
  EXPECT_EQ(AnchorsAroundGrowing(details, 3),
            (std::vector<uint32_t>{0, 0, kFollowRight | kFollowBottom, kFollowRight | kFollowBottom,
                                   kMoveDown | kFollowRight}));
  EXPECT_EQ(AnchorsAroundGrowing(details, 9), std::vector<uint32_t>(details.size(), 0));
}
