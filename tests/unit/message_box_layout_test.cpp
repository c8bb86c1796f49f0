/*
 * Checks how a message box is laid out from its text, its style bits and the pixel sizes of a
 * dialog template. A fake font gives every character a fixed width, so each expected position can
 * be worked out by hand. The layout splits the text into a first line and the rest, measures them,
 * places them beside the icon, and then moves the buttons and sizes the dialog to fit. Expected
 * numbers below follow from Metrics and FakeFont together, so changing either shifts them.
 */
#include "framework/message_box_layout.h"

#include <gtest/gtest.h>

#include <string>

using namespace framework;

namespace {

// Pixel metrics of the template as a system with an 8-point dialog font makes it.
MessageTemplateMetrics Metrics() {
  MessageTemplateMetrics m;
  m.text_x = 54;
  m.text_y = 9;
  m.icon_height = 32;
  m.button_width = 75;
  m.button_height = 23;
  m.button_top = 58;
  m.dialog_width = 276;
  m.dialog_height = 119;
  m.frame_width = 6;
  return m;
}

// Six pixels a character, seven in bold, 13 high; remembers what it measured.
struct FakeFont {
  std::string measured;
  // The returned function keeps a pointer to this object, so the font must outlive it.
  MeasureLine Measure() {
    return [this](std::string_view line, bool bold) {
      measured += std::string(line) + (bold ? "[b]" : "") + "|";
      return TextExtent{static_cast<int>(line.size()) * (bold ? 7 : 6), 13};
    };
  }
};

void ExpectRect(const BoxRect& r, int x, int y, int width, int height) {
  EXPECT_EQ(r.x, x);
  EXPECT_EQ(r.y, y);
  EXPECT_EQ(r.width, width);
  EXPECT_EQ(r.height, height);
}

// An id that is not in the layout gives a default record. It is static because the caller receives
// a reference that must stay valid after the return.
const MessageButtonPlace& Button(const MessageBoxLayout& layout, int id) {
  for (const MessageButtonPlace& b : layout.buttons)
    if (b.id == id) return b;
  static MessageButtonPlace none;
  return none;
}

}  // namespace

TEST(MessageBoxLayout, OneLineIsCentredOnTheIcon) {
  FakeFont font;
  MessageBoxLayout l = LayOutMessageBox(Metrics(), "Are you sure you want to quit the program?",
                                        0x428, font.Measure());
  EXPECT_EQ(l.line_count, 1);
  EXPECT_EQ(l.first_text, "Are you sure you want to quit the program?");
  // The 42 characters take 42 * 6 = 252 pixels plus 8 spare, and the height is 13 + 3. The icon
  // starts at 9, so y is 9 + 8 = 17.
  ExpectRect(l.first, 54, 17, 260, 16);  // (32 - 16) / 2 below the icon's top
  EXPECT_FALSE(l.has_rest);
  EXPECT_EQ(l.button_top, 58);
  EXPECT_EQ(l.dialog_height, 119);
  EXPECT_EQ(l.dialog_width, 54 + 2 * 16 + 260);  // the line decides the width
  EXPECT_EQ(l.client_width, 340);
  EXPECT_EQ(l.default_id, kMessageButtonCancel);
  // The two buttons and their gap take 75 + 7 + 75 = 157 of the 340 client pixels; half of the
  // remaining 183, cut down, is 91.
  EXPECT_EQ(Button(l, kMessageButtonOk).x, 91);
  EXPECT_EQ(Button(l, kMessageButtonCancel).x, 91 + 75 + 7);
  EXPECT_FALSE(Button(l, kMessageButtonYes).visible);
  EXPECT_FALSE(Button(l, kMessageButtonNo).visible);
}

TEST(MessageBoxLayout, TwoLinesAreCentredAsOneBlock) {
  FakeFont font;
  MessageBoxLayout l = LayOutMessageBox(Metrics(), "Line one\nSecond", 0x14, font.Measure());
  EXPECT_EQ(l.line_count, 2);
  ExpectRect(l.first, 54, 10, 56, 16);  // (32 - 14 - 16) / 2 = 1 below the icon's top
  ASSERT_TRUE(l.has_rest);
  ExpectRect(l.rest, 54, 26, 44, 14);
  EXPECT_EQ(l.rest_text, "Second");
  EXPECT_EQ(l.button_top, 58);
  EXPECT_EQ(l.dialog_width, 142);
  EXPECT_EQ(Button(l, kMessageButtonOk).x, (136 - 75) / 2);
}

TEST(MessageBoxLayout, ThreeLinesWithABoldHead) {
  FakeFont font;
  MessageBoxLayout l =
      LayOutMessageBox(Metrics(), "Could not display\nfirst\nsecond line", 0x111, font.Measure());
  EXPECT_EQ(font.measured, "Could not display[b]|first|second line|");
  EXPECT_EQ(l.line_count, 3);
  ExpectRect(l.first, 54, 9, 17 * 7 + 8, 16);
  ExpectRect(l.rest, 54, 25, 127, 28);  // the widest line's width, both lines' heights
  EXPECT_EQ(l.rest_text, "first\nsecond line");
  // First line and rest are 16 + 28 = 44 high, more than the icon's 32, so the text starts at the
  // icon's top instead of being centred. The dialog grows by the same 3 pixels as the buttons move
  // down.
  EXPECT_EQ(l.button_top, 9 + 16 + 8 + 28);  // below the text, 3 lower than the template
  EXPECT_EQ(l.dialog_height, 122);
  EXPECT_EQ(l.default_id, kMessageButtonOk);
}

TEST(MessageBoxLayout, FiveLinesGrowTheDialogAndThreeButtonsWidenIt) {
  FakeFont font;
  MessageBoxLayout l = LayOutMessageBox(Metrics(), "Head\na\nbb\n\nlast", 0x88, font.Measure());
  EXPECT_EQ(font.measured, "Head|a|bb| |last|");  // the empty line as one blank
  EXPECT_EQ(l.line_count, 5);
  EXPECT_EQ(l.first_text, "Head");
  EXPECT_EQ(l.rest_text, "a\nbb\n\nlast");
  ExpectRect(l.rest, 54, 25, 32, 56);
  EXPECT_EQ(l.button_top, 89);
  EXPECT_GE(l.button_top, l.rest.y + l.rest.height);
  EXPECT_EQ(l.dialog_height, 119 + 31);
  EXPECT_EQ(l.dialog_width, 23 + 3 * (75 + 7));  // the buttons need more than the text
  EXPECT_EQ(Button(l, kMessageButtonYes).x, 11);
  EXPECT_EQ(Button(l, kMessageButtonNo).x, 93);
  EXPECT_EQ(Button(l, kMessageButtonCancel).x, 175);
  EXPECT_EQ(l.default_id, kMessageButtonYes);
}

TEST(MessageBoxLayout, ButtonSetsAndDefaults) {
  // With "Hi" the text needs 54 + 32 + 20 = 106, one more than a single button's 23 + 82; from two
  // buttons on, the buttons decide, giving 187 and 269. The default follows the style bits if that
  // button is in the set, as 0x420 gives Cancel and 0x1040 gives No; otherwise it is the first one
  // shown.
  struct Case {
    uint32_t style;
    int width;
    int ok, cancel, yes, no;  // x, or -1 when hidden
    int default_id;
  } cases[] = {
      {0x10, 106, 12, -1, -1, -1, 1},    {0x00, 106, 12, -1, -1, -1, 1},
      {0x20, 187, 12, 94, -1, -1, 1},    {0x220, 187, 12, 94, -1, -1, 1},
      {0x420, 187, 12, 94, -1, -1, 2},   {0x828, 187, 12, 94, -1, -1, 1},  // no Yes to default
      {0x40, 187, -1, -1, 13, 95, 6},    {0x1040, 187, -1, -1, 13, 95, 7},
      {0x80, 269, -1, 175, 11, 93, 6},   {0x480, 269, -1, 175, 11, 93, 2},
      {0x1080, 269, -1, 175, 11, 93, 7},
  };
  for (const Case& c : cases) {
    FakeFont font;
    MessageBoxLayout l = LayOutMessageBox(Metrics(), "Hi", c.style, font.Measure());
    SCOPED_TRACE(testing::Message() << std::hex << c.style);
    EXPECT_EQ(l.dialog_width, c.width);
    // Both arrays must keep the same order, since the loop pairs them by index.
    const int expected[4] = {c.ok, c.cancel, c.yes, c.no};
    const int ids[4] = {kMessageButtonOk, kMessageButtonCancel, kMessageButtonYes,
                        kMessageButtonNo};
    for (int i = 0; i < 4; ++i) {
      const MessageButtonPlace& b = Button(l, ids[i]);
      EXPECT_EQ(b.visible, expected[i] >= 0) << ids[i];
      if (expected[i] >= 0) {
        EXPECT_EQ(b.x, expected[i]) << ids[i];
      }
    }
    EXPECT_EQ(l.default_id, c.default_id);
  }
}

TEST(MessageBoxLayout, SixteenLinesAtMostAndKnownIcons) {
  std::string text;
  for (int i = 1; i <= 20; ++i) text += std::to_string(i) + (i < 20 ? "\n" : "");
  std::string_view lines[kMessageMaxLines];
  EXPECT_EQ(SplitMessageLines(text, lines), 16);
  EXPECT_EQ(lines[14], "15");
  EXPECT_EQ(lines[15], "16\n17\n18\n19\n20");
  EXPECT_EQ(SplitMessageLines("", lines), 1);
  // A newline at the end starts one more line, which is empty.
  EXPECT_EQ(SplitMessageLines("a\n", lines), 2);
  EXPECT_EQ(lines[1], "");

  FakeFont font;
  MessageBoxLayout l = LayOutMessageBox(Metrics(), text, 0x11, font.Measure());
  EXPECT_EQ(l.line_count, 16);
  // The rest begins after "1" and its newline. Its last line still holds four newlines but is
  // measured as one line, so the height is 15 times 14.
  EXPECT_EQ(l.rest_text, text.substr(2));
  EXPECT_EQ(l.rest.height, 15 * 14);

  // The low four bits choose the icon: 1 error, 2 warning, 4 information, 8 question. The higher
  // bits, which choose buttons and defaults, have no influence, as 0x428 shows.
  EXPECT_EQ(MessageIconKind(0x11), kMessageError);
  EXPECT_EQ(MessageIconKind(0x428), kMessageQuestion);
  EXPECT_EQ(MessageIconKind(0x12), kMessageWarning);
  EXPECT_EQ(MessageIconKind(0x14), kMessageInformation);
  EXPECT_EQ(MessageIconKind(0x13), 0u);  // two kinds at once is none
  EXPECT_EQ(MessageIconKind(0x10), 0u);
}
